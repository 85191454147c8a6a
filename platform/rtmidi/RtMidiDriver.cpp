// MIDI drivers on RtMidi: the ALSA sequencer by default, JACK when asked for with
// MORVADEL_MIDI_API=jack or when the ALSA sequencer is missing (RtMidi throws then).

#include "platform/Midi.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace morvadel {

namespace {

bool WantJack() {
    const char* api = std::getenv("MORVADEL_MIDI_API");
    return api && std::strcmp(api, "jack") == 0;
}

// RtMidi reports warnings through this callback instead of printing them.
void QuietErrors(RtMidiError::Type, const std::string&, void*) {}

template <class Port>
std::unique_ptr<Port> MakePort(const std::string& clientName) {
    std::unique_ptr<Port> port;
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
    if (port) port->setErrorCallback(&QuietErrors, nullptr);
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

// A JACK connection is not live at once; messages sent right after it can be lost.
template <class Port>
void SettleConnection(Port* port) {
    if (port->getCurrentApi() == RtMidi::UNIX_JACK)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class RtMidiInDriver : public MidiInDriver {
public:
    explicit RtMidiInDriver(const std::string& clientName)
        : port_(MakePort<RtMidiIn>(clientName)) {}
    ~RtMidiInDriver() override { Close(); }

    std::vector<std::string> PortNames() override { return Names(port_.get()); }

    bool Open(int index, Receive receive) override {
        if (!port_) return false;
        receive_ = std::move(receive);
        try {
            port_->ignoreTypes(false, true, true);
            port_->setCallback(&RtMidiInDriver::OnMessage, this);
            port_->openPort(static_cast<unsigned>(index), "in");
        } catch (const RtMidiError&) {
            return false;
        }
        if (!port_->isPortOpen()) return false;
        SettleConnection(port_.get());
        return true;
    }

    void Close() override {
        if (!port_ || !port_->isPortOpen()) return;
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
        if (bytes.front() == 0xF0) pending.clear();
        else if (pending.empty()) {
            driver.receive_(bytes.data(), bytes.size());
            return;
        }
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        if (pending.back() == 0xF7) {
            driver.receive_(pending.data(), pending.size());
            pending.clear();
        }
    }

    std::unique_ptr<RtMidiIn> port_;
    Receive receive_;
    std::vector<unsigned char> pending_;
};

class RtMidiOutDriver : public MidiOutDriver {
public:
    explicit RtMidiOutDriver(const std::string& clientName)
        : port_(MakePort<RtMidiOut>(clientName)) {}
    ~RtMidiOutDriver() override {
        if (port_ && port_->isPortOpen()) {
            Close();
            // RtMidi's JACK output frees its buffer before its client on destruction;
            // a pause after closing the port avoids a crash there.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::vector<std::string> PortNames() override { return Names(port_.get()); }

    bool Open(int index) override {
        if (!port_) return false;
        try {
            port_->openPort(static_cast<unsigned>(index), "out");
        } catch (const RtMidiError&) {
            return false;
        }
        if (!port_->isPortOpen()) return false;
        SettleConnection(port_.get());
        return true;
    }

    void Close() override {
        if (!port_ || !port_->isPortOpen()) return;
        try {
            port_->closePort();
        } catch (const RtMidiError&) {
        }
    }

    bool Send(const std::uint8_t* data, std::size_t size) override {
        if (!port_ || !port_->isPortOpen()) return false;
        try {
            port_->sendMessage(data, size);
        } catch (const RtMidiError&) {
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<RtMidiOut> port_;
};

} // namespace

std::unique_ptr<MidiInDriver> CreateMidiInDriver(const std::string& clientName) {
    return std::make_unique<RtMidiInDriver>(clientName);
}

std::unique_ptr<MidiOutDriver> CreateMidiOutDriver(const std::string& clientName) {
    return std::make_unique<RtMidiOutDriver>(clientName);
}

} // namespace morvadel
