// fzsim's cable timing: 320 us a byte, one cable each way, messages never overlap on a cable.

#include "tools/fzsim/WirePacer.h"

#include <gtest/gtest.h>

namespace morvadel::fzsim {
namespace {

using std::chrono::microseconds;

TEST(WirePacer, MessagesQueueBehindEachOtherOnTheirOwnCable) {
    WirePacer pacer;
    const auto t0 = WirePacer::Clock::time_point{} + std::chrono::seconds(100);
    // An acknowledge in takes 7 bytes; a data block out starts when it has come in.
    auto in = pacer.Received(t0, 7);
    EXPECT_EQ(in - t0, microseconds(2240));
    auto out = pacer.Sent(in, 136);
    EXPECT_EQ(out - in, microseconds(43520));
    // A second message ready at once waits for the cable: it ends 7 bytes after the block.
    EXPECT_EQ(pacer.Sent(in, 7) - out, microseconds(2240));
    // Two messages arriving together on the input cable follow one another.
    auto second = pacer.Received(t0 + microseconds(100), 11);
    EXPECT_EQ(second - in, microseconds(3520));
    // After a silence the cable is free again: a message ends its own length after arrival.
    auto later = t0 + std::chrono::seconds(1);
    EXPECT_EQ(pacer.Received(later, 16) - later, microseconds(5120));
    EXPECT_EQ(pacer.Sent(later, 16) - later, microseconds(5120));
}

} // namespace
} // namespace morvadel::fzsim
