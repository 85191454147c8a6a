#pragma once
// fzsim's two MIDI ports on RtMidi: its own virtual ports that others open by name, or
// connections to given peer ports. JACK when MORVADEL_MIDI_API=jack or when the ALSA
// sequencer is missing, ALSA otherwise.

#include "transfer/FzProtocol.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class RtMidiIn;
class RtMidiOut;

namespace morvadel::fzsim {

class SimPorts {
public:
    using Receive = std::function<void(Bytes message)>;   // called on the driver's thread

    SimPorts();
    ~SimPorts();
    SimPorts(const SimPorts&) = delete;
    SimPorts& operator=(const SimPorts&) = delete;

    //! Opens the input (virtual, or connected to peerOut) and the output (virtual, or
    //! connected to peerIn). On failure returns false with error set and nothing open.
    bool Open(const std::string& name, const std::optional<std::string>& peerOut,
              const std::optional<std::string>& peerIn, Receive receive, std::string& error);
    //! Closes both ports; safe to call twice.
    void Close();
    bool Send(const Bytes& message);

    //! The names under which other programs see the two ports.
    const std::string& InName() const { return inName_; }
    const std::string& OutName() const { return outName_; }
    //! "jack" or "alsa".
    std::string ApiName() const;

private:
    static void OnMessage(double, std::vector<unsigned char>* message, void* self);

    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    Receive receive_;
    Bytes pending_;
    bool open_ = false;
    std::string inName_;
    std::string outName_;
};

} // namespace morvadel::fzsim
