#pragma once
// Wave output for window tests: named devices, scripted result codes, and done
// notifications posted to the event loop as a real device posts them.

#include "platform/EventLoop.h"
#include "platform/WaveOut.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvadel::testing {

class FakeWaveOut : public WaveOutSystem {
public:
    //! Records every call in calls, which outlives the system (and the window owning it).
    FakeWaveOut(EventLoop& loop, std::vector<std::string> names, std::vector<std::string>& calls)
        : calls(calls), loop_(loop), names_(std::move(names)) {}

    int GetNumDevs() override { return static_cast<int>(names_.size()); }
    std::string GetDevName(int id) override { return names_.at(static_cast<std::size_t>(id)); }
    int Open(int id, const WaveFormat&, Done done, std::unique_ptr<WaveOutDevice>& device) override;

    //! The device has played the whole block: its done notification is posted.
    void Finish();

    std::map<std::string, int> codes;   // "open", "write", ...: the call's result; 0 when absent
    std::vector<std::string>& calls;    // "open 1", "prepare", "write", "reset", ...
    bool deviceOpen = false;

private:
    friend class FakeWaveDevice;
    int Call(const std::string& name);

    EventLoop& loop_;
    std::vector<std::string> names_;
    Done done_;
};

} // namespace morvadel::testing
