// MIDI drivers on RtMidi, on the service the MIDI component asks for (the ALSA sequencer
// or JACK). Neither RtMidi nor the libraries below it may print: their messages go to
// stderr only when MORVADEL_MIDI_DEBUG is set.

#include "platform/rtmidi/RtMidiBackend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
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

// Whoever watches JACK's ports. The control client announces each port registered,
// unregistered or renamed on JACK's notification thread; the watchers are told there.
class JackPortWatchers {
public:
    static JackPortWatchers& Instance() {
        static JackPortWatchers instance;
        return instance;
    }
    int Add(std::function<void()> changed) {
        std::lock_guard lock(mutex_);
        watchers_.emplace_back(++serial_, std::move(changed));
        return serial_;
    }
    //! Once this returns the watcher is not called again.
    void Remove(int id) {
        std::lock_guard lock(mutex_);
        std::erase_if(watchers_, [id](const auto& watcher) { return watcher.first == id; });
    }
    // JACK's notification thread: no JACK call here, the watchers only hand over.
    static void OnRegistration(jack_port_id_t, int, void*) { Instance().Changed(); }
    static void OnRename(jack_port_id_t, const char*, const char*, void*) { Instance().Changed(); }

private:
    void Changed() {
        std::lock_guard lock(mutex_);
        for (const auto& watcher : watchers_) watcher.second();
    }
    std::mutex mutex_;
    std::vector<std::pair<int, std::function<void()>>> watchers_;
    int serial_ = 0;
};

// One client of our own per server, without ports, that asks whether a server runs,
// lists the ports, makes our connections and, while someone watches, is active and
// announces ports that come and go. It is opened once and never closed: closing a client
// right after opening it can deadlock inside libjack. Opening it never starts a server,
// and libjack's own messages are silenced first (RtMidi's JACK ports print when no server
// answers).
class JackControl {
public:
    static JackControl& Instance() {
        static JackControl instance;
        return instance;
    }
    //! The client on the server JACK_DEFAULT_SERVER names now; null when none answers.
    jack_client_t* Client() {
        std::lock_guard lock(mutex_);
        return ClientLocked();
    }
    //! Activates the client, so that the server tells it of ports, for one more watcher;
    //! the client it activated, or null when it cannot.
    jack_client_t* Watch() {
        std::lock_guard lock(mutex_);
        jack_client_t* client = ClientLocked();
        if (!client) return nullptr;
        int& watchers = watchers_[client];
        if (watchers == 0) {
            // Callbacks can only be set while the client is inactive; they are there only
            // while someone watches, so that the server announces nothing to the others.
            jack_set_port_registration_callback(client, &JackPortWatchers::OnRegistration, nullptr);
            jack_set_port_rename_callback(client, &JackPortWatchers::OnRename, nullptr);
            if (jack_activate(client) != 0) {
                ClearCallbacks(client);
                return nullptr;
            }
        }
        ++watchers;
        return client;
    }
    //! One watcher fewer. The last one deactivates the client: an active client that the
    //! process leaves without closing would stall the server's graph for everyone.
    void Unwatch(jack_client_t* client) {
        std::lock_guard lock(mutex_);
        int& watchers = watchers_[client];
        if (watchers > 0 && --watchers == 0) {
            jack_deactivate(client);
            ClearCallbacks(client);
        }
    }

private:
    static void ClearCallbacks(jack_client_t* client) {
        jack_set_port_registration_callback(client, nullptr, nullptr);
        jack_set_port_rename_callback(client, nullptr, nullptr);
    }
    jack_client_t* ClientLocked() {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        const std::string name = server ? server : "";
        auto it = clients_.find(name);
        if (it != clients_.end()) return it->second;
        jack_set_error_function(&JackMessage);
        jack_set_info_function(&JackMessage);
        jack_status_t status{};
        jack_client_t* client = jack_client_open("morvadel-control", JackNoStartServer, &status);
        if (client) clients_.emplace(name, client);   // a server that did not answer is asked again
        return client;
    }
    std::mutex mutex_;
    std::map<std::string, jack_client_t*> clients_;
    std::map<jack_client_t*, int> watchers_;
};

jack_client_t* JackControlClient() { return JackControl::Instance().Client(); }

// JACK's MIDI ports by full name ("client:port"), as RtMidi lists them: an input lists
// the ports that send, an output the ports that receive.
std::vector<std::string> JackPortNames(bool input) {
    std::vector<std::string> names;
    jack_client_t* client = JackControlClient();
    if (!client) return names;
    if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            input ? JackPortIsOutput : JackPortIsInput)) {
        for (const char** port = ports; *port; ++port) names.emplace_back(*port);
        jack_free(ports);
    }
    return names;
}

class JackPortWatch : public MidiPortWatch {
public:
    JackPortWatch(jack_client_t* client, std::function<void()> changed)
        : client_(client), id_(JackPortWatchers::Instance().Add(std::move(changed))) {}
    ~JackPortWatch() override {
        JackPortWatchers::Instance().Remove(id_);
        JackControl::Instance().Unwatch(client_);
    }

private:
    jack_client_t* client_;
    int id_;
};

std::unique_ptr<MidiPortWatch> WatchJackPorts(std::function<void()> changed) {
    jack_client_t* client = JackControl::Instance().Watch();
    if (!client) return nullptr;
    return std::make_unique<JackPortWatch>(client, std::move(changed));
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

// The ALSA sequencer announces clients and ports on its system announce port. A client
// of our own, subscribed to it, reads the announcements on a thread of its own until the
// watch ends (a byte on the wake pipe).
class AlsaPortWatch : public MidiPortWatch {
public:
    static std::unique_ptr<MidiPortWatch> Start(std::function<void()> changed) {
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return nullptr;
        snd_seq_set_client_name(seq, "morvadel-watch");
        const int port = snd_seq_create_simple_port(seq, "announce",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        int wake[2] = {-1, -1};
        if (port < 0 || snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0 ||
            ::pipe2(wake, O_CLOEXEC) != 0) {
            snd_seq_close(seq);
            return nullptr;
        }
        return std::unique_ptr<MidiPortWatch>(new AlsaPortWatch(seq, wake, std::move(changed)));
    }
    ~AlsaPortWatch() override {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
        snd_seq_close(seq_);
    }

private:
    AlsaPortWatch(snd_seq_t* seq, const int wake[2], std::function<void()> changed)
        : seq_(seq), wake_{wake[0], wake[1]}, changed_(std::move(changed)), thread_([this] { Run(); }) {}

    void Run() {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        fds[0] = pollfd{wake_[0], POLLIN, 0};
        snd_seq_poll_descriptors(seq_, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents) return;
            bool changed = false;
            snd_seq_event_t* event = nullptr;
            int got = 0;
            while ((got = snd_seq_event_input(seq_, &event)) >= 0 && event) {
                switch (event->type) {
                case SND_SEQ_EVENT_CLIENT_START: case SND_SEQ_EVENT_CLIENT_EXIT:
                case SND_SEQ_EVENT_CLIENT_CHANGE: case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_PORT_EXIT: case SND_SEQ_EVENT_PORT_CHANGE:
                    changed = true;
                    break;
                default:
                    break;
                }
            }
            if (got == -ENOSPC) changed = true;   // announcements were lost: one of them may count
            if (changed) changed_();
        }
    }

    snd_seq_t* seq_;
    int wake_[2];
    std::function<void()> changed_;
    std::thread thread_;
};

std::unique_ptr<MidiPortWatch> WatchAlsaPorts(std::function<void()> changed) {
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0) return nullptr;
    return AlsaPortWatch::Start(std::move(changed));
}

RtMidi::Api RtMidiApi(MidiApi api) {
    return api == MidiApi::kJack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// A driver's RtMidi object, made when it is first needed. On JACK each such object is a
// client of the server, so it is made when a port first opens, and the lists come from the
// control client; on the ALSA sequencer the lists come from the object, made with the
// driver. Once made it stays, its port closed between transfers, so that a transfer does
// not wait for a new client to open and activate.
template <class Port>
class LazyPort {
public:
    LazyPort(MidiApi api, std::string clientName, std::unique_ptr<Port> made = nullptr)
        : api_(api), clientName_(std::move(clientName)), port_(std::move(made)) {}
    //! The object, made now when it is not yet; null when RtMidi cannot make it (asked
    //! again next time).
    Port* Get() {
        if (!port_) port_ = MakePort<Port>(RtMidiApi(api_), clientName_);
        return port_.get();
    }
    Port* IfMade() const { return port_.get(); }
    bool Jack() const { return api_ == MidiApi::kJack; }
    std::vector<std::string> List(bool input) { return Jack() ? JackPortNames(input) : Names(Get()); }
    std::unique_ptr<MidiPortWatch> Watch(std::function<void()> changed) {
        return Jack() ? WatchJackPorts(std::move(changed)) : WatchAlsaPorts(std::move(changed));
    }

private:
    MidiApi api_;
    std::string clientName_;
    std::unique_ptr<Port> port_;
};

class RtMidiInDriver : public MidiInDriver {
public:
    explicit RtMidiInDriver(LazyPort<RtMidiIn> port) : port_(std::move(port)) {}
    ~RtMidiInDriver() override { Close(); }

    std::vector<std::string> PortNames() override { return *(listed_ = port_.List(true)); }

    bool Open(int index, Receive receive) override {
        if (open_) return false;
        if (!listed_) PortNames();
        RtMidiIn* port = port_.Get();
        if (!port) return false;
        receive_ = std::move(receive);
        pending_.clear();
        try {
            port->ignoreTypes(false, true, true);
            port->setCallback(&RtMidiInDriver::OnMessage, this);
        } catch (const RtMidiError&) {
        }
        open_ = OpenListedPort(port, listed_, index, true);
        if (!open_) port->cancelCallback();
        return open_;
    }

    void Close() override {
        RtMidiIn* port = port_.IfMade();
        if (!port || !open_) return;
        open_ = false;
        try {
            port->closePort();
            port->cancelCallback();
        } catch (const RtMidiError&) {
        }
        pending_.clear();
    }

    std::unique_ptr<MidiPortWatch> WatchPorts(std::function<void()> changed) override {
        return port_.Watch(std::move(changed));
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

    LazyPort<RtMidiIn> port_;
    std::optional<std::vector<std::string>> listed_;  // as PortNames last gave them
    Receive receive_;
    std::vector<unsigned char> pending_;
    bool open_ = false;  // RtMidi does not count a JACK port of our own as open
};

class RtMidiOutDriver : public MidiOutDriver {
public:
    explicit RtMidiOutDriver(LazyPort<RtMidiOut> port) : port_(std::move(port)) {}
    ~RtMidiOutDriver() override {
        Close();
        // RtMidi's JACK output frees its buffer before its client on destruction;
        // destroying it within ~20 ms of closing its port can crash.
        if (closedAt_) std::this_thread::sleep_until(*closedAt_ + std::chrono::milliseconds(20));
    }

    std::vector<std::string> PortNames() override { return *(listed_ = port_.List(false)); }

    bool Open(int index) override {
        if (open_) return false;
        if (!listed_) PortNames();
        RtMidiOut* port = port_.Get();
        if (!port) return false;
        open_ = OpenListedPort(port, listed_, index, false);
        return open_;
    }

    void Close() override {
        RtMidiOut* port = port_.IfMade();
        if (!port || !open_) return;
        open_ = false;
        try {
            port->closePort();
        } catch (const RtMidiError&) {
        }
        if (port_.Jack()) closedAt_ = Clock::now();
    }

    bool Send(const std::uint8_t* data, std::size_t size) override {
        RtMidiOut* port = port_.IfMade();
        if (!port || !open_ || size == 0) return false;
        if (port_.Jack()) {
            if (size > kMaxJackMessage) return false;
            JackPendingConnections::Instance().WaitUntilLive();
        }
        try {
            port->sendMessage(data, size);
        } catch (const RtMidiError&) {
            return false;
        }
        return true;
    }

private:
    LazyPort<RtMidiOut> port_;
    std::optional<std::vector<std::string>> listed_;  // as PortNames last gave them
    std::optional<Clock::time_point> closedAt_;
    bool open_ = false;
};

class RtMidiDrivers : public MidiBackend {
public:
    bool Available(MidiApi api) override {
        // Opening the ALSA sequencer without its device makes libasound and RtMidi print.
        if (api == MidiApi::kAlsaSequencer) return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
        return JackControlClient() != nullptr;
    }
    std::unique_ptr<MidiInDriver> CreateIn(MidiApi api, const std::string& clientName) override {
        auto port = Make<RtMidiIn>(api, clientName);
        return port ? std::make_unique<RtMidiInDriver>(std::move(*port)) : nullptr;
    }
    std::unique_ptr<MidiOutDriver> CreateOut(MidiApi api, const std::string& clientName) override {
        auto port = Make<RtMidiOut>(api, clientName);
        return port ? std::make_unique<RtMidiOutDriver>(std::move(*port)) : nullptr;
    }

private:
    // JACK needs no client of the driver's own until a port opens. The ALSA sequencer's
    // object is made at once: when it cannot open, the component tries JACK instead.
    template <class Port>
    static std::optional<LazyPort<Port>> Make(MidiApi api, const std::string& clientName) {
        if (api == MidiApi::kJack) return LazyPort<Port>(api, clientName);
        auto port = MakePort<Port>(RtMidiApi(api), clientName);
        if (!port) return std::nullopt;
        return LazyPort<Port>(api, clientName, std::move(port));
    }
};

} // namespace

MidiBackend& RtMidiBackend() {
    static RtMidiDrivers backend;
    return backend;
}

} // namespace morvadel
