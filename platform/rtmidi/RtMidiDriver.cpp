// MIDI drivers on RtMidi, on the service the MIDI component asks for (the ALSA sequencer
// or JACK). Neither RtMidi nor the libraries below it may print: their messages go to
// stderr only when MORVADEL_MIDI_DEBUG is set.

#include "platform/rtmidi/RtMidiBackend.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace morvadel {

namespace {

using Clock = std::chrono::steady_clock;

// A system-exclusive message put together from pieces never grows past this.
constexpr std::size_t kMaxSysex = 1u << 20;
// RtMidi's JACK output silently drops a single message longer than this.
constexpr std::size_t kMaxJackMessage = 16379;

bool Debug() {
    const char* debug = std::getenv("MORVADEL_MIDI_DEBUG");
    return debug && *debug && std::strcmp(debug, "0") != 0;
}

// libjack and RtMidi call these on their own threads, JACK's process thread among them:
// a line that stderr cannot take at once is dropped, since a stderr that nobody reads
// would otherwise stall this client and, with it, the JACK server's whole graph.
void DebugLine(const char* source, const char* text) {
    if (!Debug()) return;
    std::string line = std::string(source) + ": " + text + "\n";
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void JackMessage(const char* text) { DebugLine("jack", text); }

// RtMidi reports its warnings and errors here once a port exists.
void RtMidiMessage(RtMidiError::Type, const std::string& text, void*) { DebugLine("rtmidi", text.c_str()); }

// One client of our own, without ports, that asks whether a server runs and makes our
// connections. It is opened once and never closed: closing a client right after opening
// it can deadlock inside libjack. Opening it never starts a server, and libjack's own
// messages are silenced first (RtMidi's JACK ports print when no server answers).
jack_client_t* JackControlClient() {
    static std::mutex mutex;
    static jack_client_t* client = nullptr;
    std::lock_guard lock(mutex);
    if (!client) {
        jack_set_error_function(&JackMessage);
        jack_set_info_function(&JackMessage);
        jack_status_t status{};
        client = jack_client_open("morvadel-control", JackNoStartServer, &status);
    }
    return client;
}

template <class Port>
std::unique_ptr<Port> MakePort(RtMidi::Api api, const std::string& clientName) {
    std::unique_ptr<Port> port;
    try {
        port = std::make_unique<Port>(api, clientName);
    } catch (const RtMidiError&) {
        return nullptr;
    }
    // With a callback set RtMidi reports failures there instead of throwing; the
    // drivers check isPortOpen() after opening.
    port->setErrorCallback(&RtMidiMessage, nullptr);
    return port;
}

template <class Port>
std::vector<std::string> Names(Port* port) {
    std::vector<std::string> names;
    if (!port) return names;
    try {
        unsigned count = port->getPortCount();
        for (unsigned i = 0; i < count; ++i) names.push_back(port->getPortName(i));
    } catch (const RtMidiError&) {
        names.clear();
    }
    return names;
}

// The port that was listed as index when the list was taken, at its position now:
// ports that came or went since then would otherwise shift the numbers.
template <class Port>
std::optional<unsigned> CurrentIndex(Port* port,
                                     const std::optional<std::vector<std::string>>& listed,
                                     int index) {
    auto now = Names(port);
    const auto& names = listed ? *listed : now;
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return std::nullopt;
    auto it = std::find(now.begin(), now.end(), names[static_cast<std::size_t>(index)]);
    if (it == now.end()) return std::nullopt;
    return static_cast<unsigned>(it - now.begin());
}

// JACK puts a new connection into its running graph at the start of a later cycle, and a
// message sent before then is lost. The connections this process has made but not yet
// seen running; the next message out waits for all of them, input ones included, so
// that neither the message nor its answer is lost.
class JackPendingConnections {
public:
    static JackPendingConnections& Instance() {
        static JackPendingConnections instance;
        return instance;
    }
    void Add(std::string from, std::string to) {
        std::lock_guard lock(mutex_);
        pending_.emplace_back(std::move(from), std::move(to));
    }
    //! Returns once the running graph holds every connection added, or after a second
    //! (a stalled server: the message then goes as it would have anyway).
    void WaitUntilLive() {
        auto deadline = Clock::now() + std::chrono::seconds(1);
        std::unique_lock lock(mutex_);
        while (!pending_.empty()) {
            std::erase_if(pending_, [](const auto& c) { return Running(c.first, c.second); });
            if (pending_.empty() || Clock::now() > deadline) break;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            lock.lock();
        }
        pending_.clear();
    }

private:
    // jack_port_connected_to reads the graph the server runs now, not the one it will
    // switch to.
    static bool Running(const std::string& from, const std::string& to) {
        jack_client_t* client = JackControlClient();
        if (!client) return true;
        jack_port_t* port = jack_port_by_name(client, from.c_str());
        return !port || jack_port_connected_to(port, to.c_str());
    }
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> pending_;
};

// On JACK a port is opened as a port of our own, connected to the peer by its exact
// name: opening by number would connect whatever port holds that number when the
// connection is made, and JACK's list changes whenever any client comes or goes.
// The port's short name is unique to this process so that we can find it by name.
template <class Port>
bool OpenJackPort(Port* port, const std::string& peer, bool input) {
    static std::atomic<unsigned> serial{0};
    const std::string shortName = std::string(input ? "in-" : "out-") +
                                  std::to_string(::getpid()) + "-" + std::to_string(++serial);
    try {
        port->openVirtualPort(shortName);
    } catch (const RtMidiError&) {
        return false;
    }
    bool connected = false;
    if (jack_client_t* client = JackControlClient()) {
        const std::string pattern = ":" + shortName + "$";
        if (const char** ours = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, 0)) {
            if (ours[0] && !ours[1]) {
                const char* from = input ? peer.c_str() : ours[0];
                const char* to = input ? ours[0] : peer.c_str();
                connected = jack_connect(client, from, to) == 0;
                if (connected) JackPendingConnections::Instance().Add(from, to);
            }
            jack_free(ours);
        }
    }
    if (!connected) {
        try {
            port->closePort();
        } catch (const RtMidiError&) {
        }
    }
    return connected;
}

// Opens the port listed as index when the list was taken.
template <class Port>
bool OpenListedPort(Port* port, const std::optional<std::vector<std::string>>& listed, int index,
                    bool input) {
    if (port->getCurrentApi() == RtMidi::UNIX_JACK) {
        if (!listed || index < 0 || static_cast<std::size_t>(index) >= listed->size()) return false;
        return OpenJackPort(port, (*listed)[static_cast<std::size_t>(index)], input);
    }
    auto current = CurrentIndex(port, listed, index);
    if (!current) return false;
    try {
        port->openPort(*current, input ? "in" : "out");
    } catch (const RtMidiError&) {
    }
    return port->isPortOpen();
}

class RtMidiInDriver : public MidiInDriver {
public:
    explicit RtMidiInDriver(std::unique_ptr<RtMidiIn> port) : port_(std::move(port)) {}
    ~RtMidiInDriver() override { Close(); }

    std::vector<std::string> PortNames() override { return *(listed_ = Names(port_.get())); }

    bool Open(int index, Receive receive) override {
        if (!port_ || open_) return false;
        if (!listed_) PortNames();
        receive_ = std::move(receive);
        pending_.clear();
        try {
            port_->ignoreTypes(false, true, true);
            port_->setCallback(&RtMidiInDriver::OnMessage, this);
        } catch (const RtMidiError&) {
        }
        open_ = OpenListedPort(port_.get(), listed_, index, true);
        if (!open_) port_->cancelCallback();
        return open_;
    }

    void Close() override {
        if (!port_ || !open_) return;
        open_ = false;
        try {
            port_->closePort();
            port_->cancelCallback();
        } catch (const RtMidiError&) {
        }
        pending_.clear();
    }

private:
    // Driver thread. RtMidi hands over whole messages; a system-exclusive message that
    // arrives in pieces is put together here before it is delivered.
    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        auto& driver = *static_cast<RtMidiInDriver*>(self);
        if (!message || message->empty()) return;
        auto& pending = driver.pending_;
        const auto& bytes = *message;
        if (bytes.front() == 0xF0) {
            pending.clear();
        } else if (pending.empty()) {
            driver.receive_(bytes.data(), bytes.size());
            return;
        }
        if (pending.size() + bytes.size() > kMaxSysex) {  // an end that never comes
            pending.clear();
            return;
        }
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        if (pending.back() == 0xF7) {
            driver.receive_(pending.data(), pending.size());
            pending.clear();
        }
    }

    std::unique_ptr<RtMidiIn> port_;
    std::optional<std::vector<std::string>> listed_;  // as PortNames last gave them
    Receive receive_;
    std::vector<unsigned char> pending_;
    bool open_ = false;  // RtMidi does not count a JACK port of our own as open
};

class RtMidiOutDriver : public MidiOutDriver {
public:
    explicit RtMidiOutDriver(std::unique_ptr<RtMidiOut> port) : port_(std::move(port)) {}
    ~RtMidiOutDriver() override {
        Close();
        // RtMidi's JACK output frees its buffer before its client on destruction;
        // destroying it within ~20 ms of closing its port can crash.
        if (closedAt_) std::this_thread::sleep_until(*closedAt_ + std::chrono::milliseconds(20));
    }

    std::vector<std::string> PortNames() override { return *(listed_ = Names(port_.get())); }

    bool Open(int index) override {
        if (!port_ || open_) return false;
        if (!listed_) PortNames();
        open_ = OpenListedPort(port_.get(), listed_, index, false);
        return open_;
    }

    void Close() override {
        if (!port_ || !open_) return;
        open_ = false;
        try {
            port_->closePort();
        } catch (const RtMidiError&) {
        }
        if (port_->getCurrentApi() == RtMidi::UNIX_JACK) closedAt_ = Clock::now();
    }

    bool Send(const std::uint8_t* data, std::size_t size) override {
        if (!port_ || !open_ || size == 0) return false;
        if (port_->getCurrentApi() == RtMidi::UNIX_JACK) {
            if (size > kMaxJackMessage) return false;
            JackPendingConnections::Instance().WaitUntilLive();
        }
        try {
            port_->sendMessage(data, size);
        } catch (const RtMidiError&) {
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<RtMidiOut> port_;
    std::optional<std::vector<std::string>> listed_;  // as PortNames last gave them
    std::optional<Clock::time_point> closedAt_;
    bool open_ = false;
};

RtMidi::Api RtMidiApi(MidiApi api) {
    return api == MidiApi::kJack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

class RtMidiDrivers : public MidiBackend {
public:
    bool Available(MidiApi api) override {
        // Opening the ALSA sequencer without its device makes libasound and RtMidi print.
        if (api == MidiApi::kAlsaSequencer) return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
        return JackControlClient() != nullptr;
    }
    std::unique_ptr<MidiInDriver> CreateIn(MidiApi api, const std::string& clientName) override {
        auto port = MakePort<RtMidiIn>(RtMidiApi(api), clientName);
        return port ? std::make_unique<RtMidiInDriver>(std::move(port)) : nullptr;
    }
    std::unique_ptr<MidiOutDriver> CreateOut(MidiApi api, const std::string& clientName) override {
        auto port = MakePort<RtMidiOut>(RtMidiApi(api), clientName);
        return port ? std::make_unique<RtMidiOutDriver>(std::move(port)) : nullptr;
    }
};

} // namespace

MidiBackend& RtMidiBackend() {
    static RtMidiDrivers backend;
    return backend;
}

} // namespace morvadel
