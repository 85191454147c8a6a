// The conversion a device gets when it cannot take a sound as it is: length, pitch
// and level kept, channels mapped, no wrap-around at full scale.

#include "platform/qt/QtWaveOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace morvadel {
namespace {

// Feeds ConvertSamples buffers built in memory and checks the bytes it returns, without opening a
// device. Format describes either end of a conversion, Le16 packs integers into raw input, and
// Int16s or Floats turns the returned bytes back into samples. The small cases compare exact
// values, the rate cases measure a tone after resampling, and the last test takes the float output
// as the yardstick for the integer formats.
QAudioFormat Format(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

// Low byte first: 1000 (0x03E8) becomes E8 03, and -3000 becomes 48 F4. Values outside 16 bits are
// not checked and would lose their upper bits.
std::vector<std::uint8_t> Le16(const std::vector<int>& samples) {
    std::vector<std::uint8_t> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

// Reads the samples in the host's byte order. The division drops an odd last byte, so a test that
// cares about the exact byte count has to check it separately.
std::vector<std::int16_t> Int16s(const QByteArray& a) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(a.size()) / 2);
    std::memcpy(out.data(), a.data(), out.size() * 2);
    return out;
}

std::vector<float> Floats(const QByteArray& a) {
    std::vector<float> out(static_cast<std::size_t>(a.size()) / sizeof(float));
    std::memcpy(out.data(), a.data(), out.size() * sizeof(float));
    return out;
}

TEST(ConvertSamples, EightBitBecomesSixteenBitExactlyAtTheSameRate) {
    std::vector<std::uint8_t> in = {0, 1, 127, 128, 129, 255};
    QByteArray out = ConvertSamples(in.data(), in.size(), Format(36000, 1, QAudioFormat::UInt8),
                                    Format(36000, 1, QAudioFormat::Int16));
    // Unsigned 8-bit sound is silent at 128, so each value is (v - 128) * 256: 1 gives -32512 and
    // 255 gives 32512, not 32767.
    EXPECT_EQ(Int16s(out), (std::vector<std::int16_t>{-32768, -32512, -256, 0, 256, 32512}));
}

TEST(ConvertSamples, MapsChannels) {
    auto in = Le16({1000, -3000, 32767, 32767, -32768, 0});
    QByteArray mono = ConvertSamples(in.data(), in.size(), Format(44100, 2, QAudioFormat::Int16),
                                     Format(44100, 1, QAudioFormat::Int16));
    // Each frame becomes the mean of its two channels: (1000 - 3000) / 2 = -1000. The second frame
    // adds up to 65534, which would overflow if the sum were kept in 16 bits.
    EXPECT_EQ(Int16s(mono), (std::vector<std::int16_t>{-1000, 32767, -16384}));
    auto m = Le16({1000, -2000});
    QByteArray stereo = ConvertSamples(m.data(), m.size(), Format(44100, 1, QAudioFormat::Int16),
                                       Format(44100, 2, QAudioFormat::Int16));
    EXPECT_EQ(Int16s(stereo), (std::vector<std::int16_t>{1000, 1000, -2000, -2000}));
}

TEST(ConvertSamples, DropsAPartialFrameAndTakesNothing) {
    auto in = Le16({100, 200, 300});
    // Leaves five bytes, that is two whole samples and half of a third.
    in.pop_back();
    QByteArray out = ConvertSamples(in.data(), in.size(), Format(44100, 1, QAudioFormat::Int16),
                                    Format(44100, 1, QAudioFormat::Int16));
    EXPECT_EQ(Int16s(out), (std::vector<std::int16_t>{100, 200}));
    // Rate, channels and sample format all differ here, so empty input is tried on a request that
    // needs every kind of conversion.
    EXPECT_TRUE(ConvertSamples(nullptr, 0, Format(36000, 1, QAudioFormat::Int16),
                               Format(48000, 2, QAudioFormat::Float)).isEmpty());
}

struct RateCase { int from; int to; };
class ConvertRates : public ::testing::TestWithParam<RateCase> {};

// A 1 kHz tone keeps its length, frequency and level through the resampler.
TEST_P(ConvertRates, KeepLengthPitchAndLevel) {
    const RateCase c = GetParam();
    // Half a second of sound, so about 500 periods of the tone at any rate.
    const int frames = c.from / 2;
    std::vector<int> tone(static_cast<std::size_t>(frames));
    // A peak of 16000 is about half of full scale, which leaves room for the filter's ripple
    // without clipping and keeps the level check meaningful.
    for (int i = 0; i < frames; ++i) tone[static_cast<std::size_t>(i)] = static_cast<int>(std::lrint(16000 * std::sin(2 * M_PI * 1000.0 * i / c.from)));
    auto in = Le16(tone);
    std::vector<float> out = Floats(ConvertSamples(in.data(), in.size(), Format(c.from, 1, QAudioFormat::Int16),
                                                   Format(c.to, 1, QAudioFormat::Float)));
    // For 36000 to 48000 Hz, 18000 frames must become 24000.
    ASSERT_EQ(out.size(), static_cast<std::size_t>(std::llround(frames * static_cast<double>(c.to) / c.from)));
    // Upward zero crossings, away from the edges where the filter settles.
    std::size_t from = out.size() / 10, to = out.size() - out.size() / 10;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    double power = 0;
    for (std::size_t i = from; i < to; ++i) {
        power += static_cast<double>(out[i]) * out[i];
        // The strict and the inclusive comparison together count a sample of exactly zero once,
        // and keep the divisor below from being zero. Reading out[i - 1] is valid because the loop
        // starts a tenth of the way in.
        if (out[i - 1] < 0 && out[i] >= 0) {
            // Linear interpolation between the two samples: -0.1 followed by 0.3 crosses a quarter
            // of the way, at i - 1 + 0.25.
            double exact = static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]);
            if (crossings == 0) first = static_cast<std::size_t>(exact);
            last = static_cast<std::size_t>(exact);
            ++crossings;
        }
    }
    // Also keeps the division below from meeting a span of zero, as first and last are equal when
    // there is only one crossing.
    ASSERT_GT(crossings, 10);
    // N crossings enclose N - 1 periods. Cutting the positions to whole samples shifts the span by
    // less than one sample in several thousand, far inside the 0.2% allowed.
    double hz = (crossings - 1) * static_cast<double>(c.to) / static_cast<double>(last - first);
    EXPECT_NEAR(hz, 1000.0, 1000.0 * 0.002);
    double rms = std::sqrt(power / static_cast<double>(to - from));
    // The RMS of a sine is its peak divided by the square root of 2: 16000 / 32768 = 0.488 gives
    // about 0.345.
    EXPECT_NEAR(rms, 16000.0 / 32768.0 / std::sqrt(2.0), 0.005);
}

INSTANTIATE_TEST_SUITE_P(FzAndCommonRates, ConvertRates,
                         ::testing::Values(RateCase{36000, 48000}, RateCase{18000, 44100}, RateCase{9000, 48000},
                                           RateCase{33000, 44100}, RateCase{44100, 22050}, RateCase{48000, 36000}));

TEST(ConvertSamples, FullScaleOvershootClipsInsteadOfWrapping) {
    // A full-scale square wave rings past full scale when resampled.
    std::vector<int> square;
    // The level flips every 18 samples, which makes a 1 kHz square wave at 36000 Hz, 0.1 seconds
    // long.
    for (int i = 0; i < 3600; ++i) square.push_back((i / 18) % 2 ? 32767 : -32768);
    auto in = Le16(square);
    const QAudioFormat from = Format(36000, 1, QAudioFormat::Int16);
    std::vector<float> clipped = Floats(ConvertSamples(in.data(), in.size(), from, Format(44100, 1, QAudioFormat::Float)));
    // Two empty results would otherwise agree with each other and pass.
    ASSERT_FALSE(clipped.empty());
    for (auto sample : {QAudioFormat::Int16, QAudioFormat::UInt8, QAudioFormat::Int32}) {
        QByteArray out = ConvertSamples(in.data(), in.size(), from, Format(44100, 1, sample));
        // Goes back to float at an unchanged rate, so the sound is resampled only once and the
        // difference comes from the sample format alone.
        std::vector<float> back = Floats(ConvertSamples(reinterpret_cast<const std::uint8_t*>(out.data()),
                                                        static_cast<std::size_t>(out.size()),
                                                        Format(44100, 1, sample), Format(44100, 1, QAudioFormat::Float)));
        ASSERT_EQ(back.size(), clipped.size());
        float worst = 0;
        for (std::size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::fabs(back[i] - clipped[i]));
        // A wrapped sample would be off by nearly 2.0, while one 8-bit step is 1/128, about
        // 0.0078, and stays under the limit. The float output has to be clipped too, or its
        // overshoot would show up here as a difference.
        EXPECT_LT(worst, 0.01f) << "sample format " << sample;
    }
}

} // namespace
} // namespace morvadel
