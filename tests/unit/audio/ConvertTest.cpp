// ConvertToMono and ConvertTo16Bit at their extremes and where truncation turns.

#include "AudioTestSupport.h"

#include "audio/a_cnvrt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvadel::testing {
namespace {

// Builds small sample blocks in memory, runs the converters on them and compares the rewritten
// record, the samples and the messages the host received. Block and Block16 lay out the input,
// Info describes it in a record whose count has to match the values given, and Values16 decodes
// the result. A converter may change both the record and the block, so tests that expect no
// conversion keep the raw pointer from before the call and compare it afterwards. SampleCount
// counts single samples over all channels, not frames.
SampleBuffer Block(const Bytes& bytes) {
    SampleBuffer block = AllocateSamples(bytes.size());
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

// Stores each value low byte first, whatever the byte order of the host. Going through the
// unsigned type keeps the shift free of sign bits: -2 becomes 0xFFFE and is stored as FE, FF.
SampleBuffer Block16(const std::vector<std::int16_t>& values) {
    Bytes bytes;
    for (std::int16_t v : values) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return Block(bytes);
}

// Reads back the byte order Block16 writes. The two bytes combine as a non-negative int, and the
// cast to 16 bits restores the sign: FF, FF gives 65535, which becomes -1. The caller must make
// sure the block holds 2 * count bytes.
std::vector<std::int16_t> Values16(const SampleBuffer& block, std::int32_t count) {
    std::vector<std::int16_t> values;
    for (std::int32_t i = 0; i < count; ++i)
        values.push_back(static_cast<std::int16_t>(block[2 * i] | (block[2 * i + 1] << 8)));
    return values;
}

// The defaults describe uncompressed sound, tag 1; the refusal tests pass tag 2. The count is in
// samples, so two stereo frames need a count of 4.
TAudioInfo Info(std::int32_t channels, std::int32_t bits, std::int32_t count, std::int32_t tag = 1) {
    return TAudioInfo{tag, channels, 22050, bits, 44, count, "x.wav", "PCM"};
}

struct Pair16 {
    std::int16_t left, right, mono;
};

class MonoFrom16BitStereo : public ::testing::TestWithParam<Pair16> {};

// One frame goes in as two samples and comes out as one, so the count halves along with the
// channels. The mix is (left + right) * 19 / 40, slightly less than the plain average.
TEST_P(MonoFrom16BitStereo, MixesAtNineteenFortieths) {
    RecordingHost host;
    TAudioInfo info = Info(2, 16, 2);
    SampleBuffer block = Block16({GetParam().left, GetParam().right});
    ConvertToMono(info, block, host);
    EXPECT_EQ(info.Channels, 1);
    ASSERT_EQ(info.SampleCount, 1);
    EXPECT_EQ(Values16(block, 1)[0], GetParam().mono);
    EXPECT_TRUE(host.messages.empty());
}

// 1000 + 3000 gives 4000 * 19 / 40 = 1900. The negative pairs show that the division truncates
// towards zero: -3 * 19 / 40 is -1.425 and becomes -1, where rounding down would give -2. The
// full-scale pairs need a sum wider than 16 bits: 65534 * 19 / 40 = 31128.65, stored as 31128.
INSTANTIATE_TEST_SUITE_P(Pairs, MonoFrom16BitStereo,
                         ::testing::Values(Pair16{1000, 3000, 1900}, Pair16{-1, -2, -1},
                                           Pair16{32767, 32767, 31128}, Pair16{-32768, -32768, -31129},
                                           Pair16{0, 0, 0}, Pair16{21, 20, 19}, Pair16{-21, -20, -19}));

struct Pair8 {
    std::uint8_t left, right, mono;
};

class MonoFrom8BitStereo : public ::testing::TestWithParam<Pair8> {};

// 8-bit samples are mixed around their silence level: silence stays silence.
TEST_P(MonoFrom8BitStereo, MixesAroundTheSilenceLevel) {
    RecordingHost host;
    TAudioInfo info = Info(2, 8, 2);
    SampleBuffer block = Block({GetParam().left, GetParam().right});
    ConvertToMono(info, block, host);
    EXPECT_EQ(info.Channels, 1);
    ASSERT_EQ(info.SampleCount, 1);
    EXPECT_EQ(block[0], GetParam().mono);
}

// Each sample has 128 taken off before the mix and the result has it added back. 255 and 255 give
// 254 * 19 / 40 = 120, stored as 248; 0 and 0 give -256 * 19 / 40 = -121, stored as 7. 255 and 0
// sum to -1, which truncates to 0 and so lands on silence.
INSTANTIATE_TEST_SUITE_P(Pairs, MonoFrom8BitStereo,
                         ::testing::Values(Pair8{128, 128, 128}, Pair8{255, 255, 248}, Pair8{0, 0, 7},
                                           Pair8{1, 0, 7}, Pair8{255, 0, 128}, Pair8{129, 130, 129},
                                           Pair8{127, 126, 127}));

TEST(ConvertToMono, LeavesMonoAlone) {
    RecordingHost host;
    TAudioInfo info = Info(1, 16, 3);
    SampleBuffer block = Block16({1, 2, 3});
    const std::uint8_t* before = block.get();
    ConvertToMono(info, block, host);
    EXPECT_EQ(block.get(), before);
    EXPECT_EQ(info.SampleCount, 3);
    EXPECT_TRUE(host.messages.empty());
}

// Five stereo samples hold two whole frames, and the trailing 7 has no partner. It must neither
// produce a third output sample nor leak into the second one.
TEST(ConvertToMono, DropsAnUnpairedLastSample) {
    RecordingHost host;
    TAudioInfo info = Info(2, 16, 5);
    SampleBuffer block = Block16({100, 300, -100, -300, 7});
    ConvertToMono(info, block, host);
    ASSERT_EQ(info.SampleCount, 2);
    EXPECT_EQ(Values16(block, 2), (std::vector<std::int16_t>{190, -190}));
}

// Four channels become one mono frame each, not two "mono" samples per frame.
TEST(ConvertToMono, MixesEveryChannelOfAFrame) {
    RecordingHost host;
    TAudioInfo info = Info(4, 16, 8);
    SampleBuffer block = Block16({100, 200, 300, 400, -4000, -4000, -4000, -4000});
    ConvertToMono(info, block, host);
    EXPECT_EQ(info.Channels, 1);
    ASSERT_EQ(info.SampleCount, 2);
    // The divisor grows with the channel count, 20 for each channel: 1000 * 19 / 80 = 237.5 is cut
    // to 237, and -16000 * 19 / 80 is exactly -3800.
    EXPECT_EQ(Values16(block, 2), (std::vector<std::int16_t>{237, -3800}));
}

// A refusal shows one message and leaves the block, the channels and the count as they were, so
// the caller still holds a consistent sound.
TEST(ConvertToMono, RefusesCompressedSamples) {
    RecordingHost host;
    TAudioInfo info = Info(2, 16, 4, 2);
    SampleBuffer block = Block16({1, 2, 3, 4});
    const std::uint8_t* before = block.get();
    ConvertToMono(info, block, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Sorry, compressed file formats are not supported yet"});
    EXPECT_EQ(block.get(), before);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.SampleCount, 4);
}

TEST(ConvertTo16Bit, WidensAroundTheSilenceLevel) {
    RecordingHost host;
    TAudioInfo info = Info(1, 8, 6);
    SampleBuffer block = Block({0, 1, 127, 128, 129, 255});
    ConvertTo16Bit(info, block, host);
    EXPECT_EQ(info.BitsPerSample, 16);
    ASSERT_EQ(info.SampleCount, 6);   // no sample added
    // Widening is (value - 128) * 256, so 1 becomes -127 * 256 = -32512. The top value 255 reaches
    // only 32512, not 32767, because the low byte stays zero.
    EXPECT_EQ(Values16(block, 6), (std::vector<std::int16_t>{-32768, -32512, -256, 0, 256, 32512}));
    EXPECT_TRUE(host.messages.empty());
}

TEST(ConvertTo16Bit, KeepsChannelsInterleaved) {
    RecordingHost host;
    TAudioInfo info = Info(2, 8, 4);
    SampleBuffer block = Block({0, 255, 128, 64});
    ConvertTo16Bit(info, block, host);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(Values16(block, 4), (std::vector<std::int16_t>{-32768, 32512, 0, -16384}));
}

// Tag 2 is refused only when there is something to convert. Sound that already has 16 bits returns
// silently, so the depth has to be looked at before the tag.
TEST(ConvertTo16Bit, LeavesSixteenBitAloneWhateverTheTag) {
    RecordingHost host;
    TAudioInfo info = Info(2, 16, 2, 2);
    SampleBuffer block = Block16({5, 6});
    const std::uint8_t* before = block.get();
    ConvertTo16Bit(info, block, host);
    EXPECT_EQ(block.get(), before);
    EXPECT_TRUE(host.messages.empty());
}

TEST(ConvertTo16Bit, RefusesCompressedEightBit) {
    RecordingHost host;
    TAudioInfo info = Info(1, 8, 2, 2);
    SampleBuffer block = Block({1, 2});
    const std::uint8_t* before = block.get();
    ConvertTo16Bit(info, block, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Sorry, compressed file formats are not supported yet"});
    EXPECT_EQ(block.get(), before);
    EXPECT_EQ(info.BitsPerSample, 8);
}

} // namespace
} // namespace morvadel::testing
