/*
 * Connects the window's MIDI ports to a simulated FZ inside the process. Both drivers are thin
 * handles on one FakeFz, which holds the port state, so it must outlive them. A message sent by
 * the window goes from the output driver to OnSent, is recorded and given to the session, and the
 * answers return through the callback that the input driver stored when it was opened.
 */
#include "FakeFz.h"

namespace morvadel::testing {

class FakeFzIn : public MidiInDriver {
public:
    FakeFzIn(FakeFz& fz, std::vector<std::string> names) : fz_(fz), names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int index, Receive receive) override {
        fz_.inIndex_ = index;
        fz_.receive_ = std::move(receive);
        return true;
    }
    // An empty callback is what marks the input as closed: InOpen reports it and OnSent then drops
    // the answers.
    void Close() override { fz_.receive_ = nullptr; }

private:
    FakeFz& fz_;
    std::vector<std::string> names_;
};

class FakeFzOut : public MidiOutDriver {
public:
    FakeFzOut(FakeFz& fz, std::vector<std::string> names) : fz_(fz), names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int index) override {
        fz_.outIndex_ = index;
        fz_.outOpen_ = true;
        return true;
    }
    void Close() override { fz_.outOpen_ = false; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        fz_.OnSent(data, size);
        return true;
    }

private:
    FakeFz& fz_;
    std::vector<std::string> names_;
};

std::unique_ptr<MidiInDriver> FakeFz::CreateIn(std::vector<std::string> names) {
    return std::make_unique<FakeFzIn>(*this, std::move(names));
}

std::unique_ptr<MidiOutDriver> FakeFz::CreateOut(std::vector<std::string> names) {
    return std::make_unique<FakeFzOut>(*this, std::move(names));
}

void FakeFz::OnSent(const std::uint8_t* data, std::size_t size) {
    if (statusProbe) {
        QString status = statusProbe();
        if (statuses_.empty() || statuses_.back() != status) statuses_.push_back(status);
    }
    Bytes message(data, data + size);
    sent_.push_back(message);
    // Made at the first message and kept for later ones, so a test can set up memory and faults
    // after creating the FakeFz, as long as it does so before anything is sent.
    if (!session_) {
        session_ = std::make_unique<fzsim::FzSession>(memory, faults);
        session_->OnDumpReceived = [this](const fzsim::ReceivedDump& dump) {
            stored_.push_back(dump);
        };
    }
    // The answers queue at the input as the driver's thread would deliver them.
    for (const Bytes& answer : session_->OnMessage(message))
        if (receive_) receive_(answer.data(), answer.size());
}

} // namespace morvadel::testing
