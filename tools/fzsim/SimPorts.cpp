/*
 * Opens one MIDI input and one MIDI output through RtMidi, each as its own client, and hands
 * complete system-exclusive messages to a callback. Open creates both clients, connects or
 * publishes their ports, then looks its own ports up in the system's listing to learn the names
 * other programs see. open_ turns true only after all of that has worked, and Send refuses without
 * it. Incoming bytes arrive on RtMidi's thread and gather in pending_ until a message is whole.
 */
#include "tools/fzsim/SimPorts.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace morvadel::fzsim {

namespace {

bool WantJack() {
    const char* api = std::getenv("MORVADEL_MIDI_API");
    return api && std::strcmp(api, "jack") == 0;
}

// With an error callback set, RtMidi reports errors to it instead of printing or throwing.
void QuietErrors(RtMidiError::Type, const std::string&, void*) {}

template <class Port>
std::unique_ptr<Port> MakePort(const std::string& clientName) {
    std::unique_ptr<Port> port;
    // ALSA is tried unless JACK was asked for. A request for JACK never falls back to ALSA; if
    // JACK fails too, the result is null.
    if (!WantJack()) {
        try {
            port = std::make_unique<Port>(RtMidi::LINUX_ALSA, clientName);
        } catch (const RtMidiError&) {
            port.reset();
        }
    }
    if (!port) {
        try {
            port = std::make_unique<Port>(RtMidi::UNIX_JACK, clientName);
        } catch (const RtMidiError&) {
            port.reset();
        }
    }
    // Set only after construction: the fallback above needs the constructor to throw.
    if (port) port->setErrorCallback(&QuietErrors, nullptr);
    return port;
}

// Exact match, and the first of several equal names wins. The index holds only while the port list
// stays unchanged, so it is used at once.
template <class Port>
std::optional<unsigned> FindPort(Port& port, const std::string& name) {
    unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (port.getPortName(i) == name) return i;
    return std::nullopt;
}

// The listed name of our own port: "client:port" on JACK, "client:port C:P" on ALSA.
template <class Port>
std::optional<std::string> OwnPortName(Port& lister, const std::string& client,
                                       const std::string& port) {
    std::string exact = client + ":" + port;
    unsigned count = lister.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string listed = lister.getPortName(i);
        // For "fzsim-fz-in:in" ALSA may list "fzsim-fz-in:in 128:0". The added space keeps a
        // longer port name such as ":in2" from matching.
        if (listed == exact || listed.rfind(exact + " ", 0) == 0) return listed;
    }
    return std::nullopt;
}

} // namespace

SimPorts::SimPorts() = default;

SimPorts::~SimPorts() { Close(); }

std::string SimPorts::ApiName() const {
    if (in_ && in_->getCurrentApi() == RtMidi::UNIX_JACK) return "jack";
    return "alsa";
}

bool SimPorts::Open(const std::string& name, const std::optional<std::string>& peerOut,
                    const std::optional<std::string>& peerIn, Receive receive,
                    std::string& error) {
    Close();
    // Stored before the callback is installed, since a message can arrive as soon as the input
    // port opens.
    receive_ = std::move(receive);
    const std::string inClient = "fzsim-" + name + "-in";
    const std::string outClient = "fzsim-" + name + "-out";
    in_ = MakePort<RtMidiIn>(inClient);
    out_ = MakePort<RtMidiOut>(outClient);
    if (!in_ || !out_) {
        error = "no MIDI service (neither the ALSA sequencer nor a JACK server)";
        Close();
        return false;
    }
    try {
        // RtMidi drops system-exclusive messages by default, so they are let through here; timing
        // and active sensing stay filtered out.
        in_->ignoreTypes(false, true, true);
        in_->setCallback(&SimPorts::OnMessage, this);
        if (peerOut) {
            auto index = FindPort(*in_, *peerOut);
            if (!index) throw std::runtime_error("no MIDI output port named '" + *peerOut + "'");
            in_->openPort(*index, "in");
        } else {
            in_->openVirtualPort("in");
        }
        if (peerIn) {
            auto index = FindPort(*out_, *peerIn);
            if (!index) throw std::runtime_error("no MIDI input port named '" + *peerIn + "'");
            out_->openPort(*index, "out");
        } else {
            out_->openVirtualPort("out");
        }
        // The lookup is crossed: our input is a destination, so the output client lists it, and
        // our output is a source, listed by the input client. It also catches a port that failed
        // to open without an exception.
        auto inName = OwnPortName(*out_, inClient, "in");
        auto outName = OwnPortName(*in_, outClient, "out");
        if (!inName || !outName) {
            // Our own ports are listed whenever a MIDI service runs.
            if (in_->getPortCount() == 0 && out_->getPortCount() == 0)
                throw std::runtime_error("no MIDI service: no ALSA sequencer and no JACK server running");
            throw std::runtime_error("the ports did not appear under the names " + inClient +
                                     ":in and " + outClient + ":out (name in use?)");
        }
        inName_ = *inName;
        outName_ = *outName;
        open_ = true;
    } catch (const std::exception& e) {
        // Takes both the errors thrown above and RtMidi's own, which derive from std::exception.
        error = e.what();
        Close();
        return false;
    }
    // A JACK connection is not live the moment it is made.
    if ((peerIn || peerOut) && ApiName() == "jack")
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
}

void SimPorts::Close() {
    // Ports are closed before the clients go: a client leaving with connected ports
    // stalls the JACK graph.
    bool hadOut = out_ && open_;
    // Cleared after hadOut has read it; a failed Open never set it, so its cleanup skips the pause
    // below.
    open_ = false;
    try {
        if (in_) {
            in_->closePort();
            in_->cancelCallback();
        }
        if (out_) out_->closePort();
    } catch (const RtMidiError&) {
    }
    // RtMidi's JACK output frees its buffer before its client; give it a moment.
    if (hadOut) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out_.reset();
    in_.reset();
    // Cleared last, when the input client that feeds it is gone.
    pending_.clear();
}

bool SimPorts::Send(const Bytes& message) {
    // RtMidi's isPortOpen() stays false for a virtual port.
    if (!out_ || !open_) return false;
    try {
        out_->sendMessage(message.data(), message.size());
    } catch (const RtMidiError&) {
        return false;
    }
    return true;
}

// Driver thread. A system-exclusive message that arrives in pieces is joined here.
void SimPorts::OnMessage(double, std::vector<unsigned char>* message, void* self) {
    auto& ports = *static_cast<SimPorts*>(self);
    if (!message || message->empty()) return;
    const auto& bytes = *message;
    // A new F0 drops an unfinished message. Pieces F0 44 02 and 00 70 72 F7 come out as one
    // message of 7 bytes.
    if (bytes.front() == 0xF0) ports.pending_.clear();
    else if (ports.pending_.empty()) return;   // not system-exclusive
    ports.pending_.insert(ports.pending_.end(), bytes.begin(), bytes.end());
    if (ports.pending_.back() == 0xF7) {
        ports.receive_(std::move(ports.pending_));
        // A moved-from vector has no guaranteed content, so it is emptied for the next message.
        ports.pending_.clear();
    }
}

} // namespace morvadel::fzsim
