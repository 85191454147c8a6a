/*
 * Stands in for the platform's wave output in window tests, logging requests as strings and
 * answering them from scripted result codes. A successful Open hands out a device that keeps a
 * reference to the system, so the system must outlive it. A Reset that succeeds posts the stored
 * done callback, just as a test does by calling Finish.
 */
#include "FakeWaveOut.h"

namespace morvadel::testing {

class FakeWaveDevice : public WaveOutDevice {
public:
    explicit FakeWaveDevice(FakeWaveOut& system) : system_(system) {}
    ~FakeWaveDevice() override { system_.deviceOpen = false; }
    int PrepareHeader(const std::uint8_t*, std::size_t) override { return system_.Call("prepare"); }
    int Write() override { return system_.Call("write"); }
    int Pause() override { return system_.Call("pause"); }
    int Reset() override {
        const int code = system_.Call("reset");
        if (code == MMSYSERR_NOERROR) system_.Finish();
        return code;
    }
    int UnprepareHeader() override { return system_.Call("unprepare"); }
    int Close() override { return system_.Call("close"); }

private:
    FakeWaveOut& system_;
};

int FakeWaveOut::Call(const std::string& name) {
    calls.push_back(name);
    const auto it = codes.find(name);
    return it == codes.end() ? MMSYSERR_NOERROR : it->second;
}

int FakeWaveOut::Open(int id, const WaveFormat&, Done done, std::unique_ptr<WaveOutDevice>& device) {
    calls.push_back("open " + std::to_string(id));
    const auto it = codes.find("open");
    // A refused open leaves device, deviceOpen and the earlier callback untouched.
    if (it != codes.end() && it->second != MMSYSERR_NOERROR) return it->second;
    device = std::make_unique<FakeWaveDevice>(*this);
    deviceOpen = true;
    done_ = std::move(done);
    return MMSYSERR_NOERROR;
}

void FakeWaveOut::Finish() {
    // Posting copies the callback, so it stays stored for another Finish.
    if (done_) loop_.Post(done_);
}

} // namespace morvadel::testing
