#pragma once
// MIDI cable timing: 31250 baud, 10 bits a byte, one cable each way. A message counts
// as arrived when its last byte would have crossed the cable, and leaves no earlier
// than its bytes would take after the previous one on the same cable.

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace morvadel::fzsim {

class WirePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds kByteTime{320000};

    static constexpr std::chrono::nanoseconds WireTime(std::size_t bytes) {
        return kByteTime * static_cast<long long>(bytes);
    }

    //! When an incoming message that reached the port at arrival has fully come in.
    Clock::time_point Received(Clock::time_point arrival, std::size_t size) {
        inFree_ = std::max(arrival, inFree_) + WireTime(size);
        return inFree_;
    }
    //! The earliest moment an outgoing message, ready at ready, has fully gone out.
    Clock::time_point Sent(Clock::time_point ready, std::size_t size) {
        outFree_ = std::max(ready, outFree_) + WireTime(size);
        return outFree_;
    }

private:
    Clock::time_point inFree_{};
    Clock::time_point outFree_{};
};

} // namespace morvadel::fzsim
