// WAV and AIFF files read by their chunk chains: chunk layouts no tool makes on request
// (a "data" text inside bext, a chunk after the data, odd sizes with their pad byte,
// RF64's ds64, a chain broken after a chunk), AIFF-C compression types, impossible
// header numbers; the 16-bit conversions of the savers; the libsndfile loader's row.

#include "AudioTestSupport.h"

#include "audio/SampleStream.h"
#include "audio/SndFileUnit.h"
#include "audio/WavUnit.h"
#include "audio/a_cnvrt.h"
#include "audio/aifunit.h"
#include "audio/fzunit.h"
#include "audio/tx16unit.h"
#include "fz/HeaderlessVoice.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace morvadel::testing {
namespace {

// Shifts out the low byte first, so the result does not depend on the host's byte order: 44100
// (0xAC44) in 4 bytes becomes 44 AC 00 00. Bits above the given width are dropped.
void PutLE(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutBE(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// A chunk with its pad byte after an odd body; size overrides the size field.
Bytes Chunk(const std::string& id, const Bytes& body, bool bigEndian = false, std::int64_t size = -1) {
    Bytes b;
    PutText(b, id);
    // The override is 64 bits wide so that 0xFFFFFFFF still counts as a size and -1 can mean "use
    // the body's length".
    const std::uint64_t field = size >= 0 ? static_cast<std::uint64_t>(size) : body.size();
    bigEndian ? PutBE(b, field, 4) : PutLE(b, field, 4);
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte stays out of the size field: a 7-byte body is written with size 7 but takes 16
    // bytes with its header.
    if (body.size() % 2) b.push_back(0);
    return b;
}

Bytes Fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
    Bytes b;
    PutLE(b, tag, 2);
    PutLE(b, channels, 2);
    PutLE(b, rate, 4);
    // Bytes per second, then bytes per frame: 44100 Hz, one channel, 16 bits give 88200 and 2.
    // With 0 channels or 0 bits both come out as 0, which the refusal rows make use of.
    PutLE(b, rate * channels * (bits / 8), 4);
    PutLE(b, channels * (bits / 8), 2);
    PutLE(b, bits, 2);
    return b;
}

// The size field covers "WAVE" and the chunks but not the 8 bytes before them. Other forms than
// RIFF get 0xFFFFFFFF there, which leaves the real sizes to the ds64 chunk.
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "RIFF") {
    Bytes body;
    PutText(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutText(b, form);
    PutLE(b, std::string(form) == "RIFF" ? body.size() : 0xFFFFFFFF, 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so samples taken from a
// slightly wrong offset do not compare equal.
Bytes Ramp(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// The body of a bext chunk whose description holds the word "data".
Bytes BextWithDataText() {
    Bytes b(602, 0);
    const std::string text = "data recorded at the session, data again";
    std::memcpy(b.data(), text.data(), text.size());
    return b;
}

// One WAV file and what LoadWave must make of it. Rows that must not load leave dataAt and count
// at 0, as the test returns before it looks at them.
struct WaveLayout {
    const char* name;
    Bytes file;
    bool loads;
    std::size_t dataAt;       // where the samples begin
    std::int32_t count;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure, not a
// dump of the file's bytes.
void PrintTo(const WaveLayout& c, std::ostream* os) { *os << c.name; }

std::vector<WaveLayout> WaveLayouts() {
    const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 44100, 16));
    const Bytes data = Chunk("data", Ramp(200));
    // The body is 8 + 8 + 8 + 4 = 28 bytes, so the chunk takes 36. The data chunk of these rows
    // has 0xFFFFFFFF in its own size field, so the 200 bytes must come from here.
    Bytes ds64;
    PutLE(ds64, 0, 8);      // RIFF size
    PutLE(ds64, 200, 8);    // data size
    PutLE(ds64, 100, 8);    // frames
    PutLE(ds64, 0, 4);      // no table
    // A chain that goes wrong after a LIST chunk that holds the text "data" at an even offset.
    Bytes listWithData;
    // The decoy "data" lies 4 bytes into the body, at file offset 12 + 24 + 8 + 4 = 48. A search
    // that stepped into the LIST would take the 'x' bytes after it for a size.
    PutText(listWithData, "INFOdata");
    listWithData.resize(40, 'x');
    Bytes brokenAfterList = Riff({fmt, Chunk("LIST", listWithData)});
    // An entry whose id is no text, added after Riff has written its size, so the form's size
    // field does not cover it.
    brokenAfterList.insert(brokenAfterList.end(), {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0});
    const Bytes longFmt = Chunk("fmt ", Fmt(1, 1, 44100, 16));
    // Each dataAt adds up the 12 bytes of the RIFF header, the chunks before the data, and the
    // data chunk's own 8-byte header. For the bext row that is 12 + (8 + 602) + (8 + 16) + 8. The
    // count of 100 is 200 bytes of 16-bit mono.
    return {
        {"DataTextInsideBext", Riff({Chunk("bext", BextWithDataText()), fmt, data}), true, 12 + 610 + 24 + 8, 100},
        {"JunkOf4000Bytes", Riff({Chunk("JUNK", Bytes(4000, 0)), fmt, data}), true, 12 + 4008 + 24 + 8, 100},
        {"ChunkAfterData", Riff({fmt, data, Chunk("smpl", Bytes(60, 1)), Chunk("id3 ", Bytes(33, 2))}), true, 44, 100},
        {"OddChunkWithPadByte", Riff({fmt, Chunk("iXML", Bytes(7, 'x')), data}), true, 12 + 24 + 16 + 8, 100},
        {"Rf64Ds64Sizes", Riff({Chunk("ds64", ds64), fmt, Chunk("data", Ramp(200), false, 0xFFFFFFFF)}, "RF64"), true,
         12 + 36 + 24 + 8, 100},
        {"Bw64Ds64Sizes", Riff({Chunk("ds64", ds64), fmt, Chunk("data", Ramp(200), false, 0xFFFFFFFF)}, "BW64"), true,
         12 + 36 + 24 + 8, 100},
        // Broken after the LIST: the window search may not take the "data" inside it.
        {"BrokenChainKeepsOutOfItsChunks", brokenAfterList, false, 0, 0},
        // Broken before the data: the window search still finds it, as it always did.
        {"BrokenChainWindowSearch",
         [&] {
             // The stray entry takes 10 bytes: a 4-byte id that is no text, size 2, and two body
             // bytes. The data chunk after it holds 20 bytes, hence 10 samples.
             Bytes b = Riff({longFmt});
             b.insert(b.end(), {0x01, 0x02, 0x03, 0x04, 2, 0, 0, 0, 9, 9});
             const Bytes d = Chunk("data", Ramp(20));
             b.insert(b.end(), d.begin(), d.end());
             return b;
         }(),
         true, 12 + 24 + 10 + 8, 10},
    };
}

class WaveChains : public ::testing::TestWithParam<WaveLayout> {
protected:
    // GoogleTest builds a new fixture object for each test, so each row writes its x.wav into a
    // folder of its own.
    ScratchDir dir_;
};

TEST_P(WaveChains, FindTheRealChunks) {
    const WaveLayout& c = GetParam();
    const std::string name = dir_.File("x.wav");
    WriteBytes(name, c.file);
    TAudioInfo info;
    SampleBuffer samples;
    const HandlerResult result = LoadWave(name, info, samples);
    ASSERT_EQ(result.IsDone(), c.loads) << result.message;
    if (!c.loads) return;
    EXPECT_EQ(info.DataOffset, static_cast<std::int32_t>(c.dataAt));
    EXPECT_EQ(info.SampleCount, c.count);
    EXPECT_EQ(info.SampleRate, 44100);
    // Must stop the test here if it fails: the memcmp below would otherwise read past the end of
    // the file's bytes.
    ASSERT_LE(c.dataAt + DataSize(info), c.file.size());
    // WAV samples already have the buffer's byte order, so the loaded block must equal the file's
    // bytes unchanged.
    EXPECT_EQ(std::memcmp(samples.get(), c.file.data() + c.dataAt, static_cast<std::size_t>(DataSize(info))), 0);
}

// The row's name becomes the last part of the test name, so names must be unique in the list and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, WaveChains, ::testing::ValuesIn(WaveLayouts()),
                         [](const auto& p) { return std::string(p.param.name); });

// AIFF: a FORM of chunks, big-endian, with the AIFF-C compression type after the rate.
Bytes Comm(unsigned channels, std::uint32_t frames, unsigned bits, const Bytes& rate, const std::string& type = "") {
    // Without a type the body is the 18 bytes of plain AIFF: 2 + 4 + 2 and the 10-byte rate. A
    // type adds its four letters and the two zero bytes of an empty name, giving 24.
    Bytes b;
    PutBE(b, channels, 2);
    PutBE(b, frames, 4);
    PutBE(b, bits, 2);
    b.insert(b.end(), rate.begin(), rate.end());
    if (!type.empty()) {
        PutText(b, type);
        b.push_back(0);   // an empty name
        b.push_back(0);
    }
    return b;
}

// An 80-bit extended float. The exponent 0x400E less the bias 16383 is 15, which leaves the top 16
// bits of the mantissa, 0xAC44, as the whole number 44100.
const Bytes kRate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// As in Riff, the size leaves out the 8 bytes of id and size, but here it is big-endian. The form
// must be AIFC when COMM carries a compression type.
Bytes Form(const std::vector<Bytes>& chunks, bool aiffc) {
    Bytes body;
    PutText(body, aiffc ? "AIFC" : "AIFF");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    PutText(b, "FORM");
    PutBE(b, body.size(), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Ssnd(const Bytes& data) {
    // These 8 bytes belong to the chunk's size, and the zero offset puts the first sample directly
    // behind them, 16 bytes after the chunk's start.
    Bytes b(8, 0);   // offset and block size
    b.insert(b.end(), data.begin(), data.end());
    return Chunk("SSND", b, true);
}

// One encoding of the samples and the format the loader must report. The bits are those written to
// COMM and may differ from bitsPerSample: the G.711 rows are stored in 8 bits and load as 16.
struct AiffCase {
    const char* name;
    std::string type;        // empty: plain AIFF
    unsigned bits;
    Bytes data;              // as the file holds them, one channel
    std::int32_t formatTag;
    std::int32_t bitsPerSample;
    Bytes expected;          // in the buffer layout
};

void PrintTo(const AiffCase& c, std::ostream* os) { *os << c.name; }

std::vector<AiffCase> AiffCases() {
    Bytes fl32be, fl32le, fl64be, fl64le;
    for (float f : {0.5f, -1.0f}) {
        // Going through the bit pattern gives both byte orders from one value. The big-endian
        // bytes go into the file, the little-endian ones are what the buffer must hold.
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        PutBE(fl32be, u, 4);
        PutLE(fl32le, u, 4);
    }
    for (double d : {0.25, -0.75}) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        PutBE(fl64be, u, 8);
        PutLE(fl64le, u, 8);
    }
    // Big-endian samples come out byte-swapped, 12 34 as 34 12, while "sowt" is little-endian
    // already and passes unchanged. Signed 8-bit samples become unsigned by adding 0x80, so 0x00
    // turns into 0x80 and 0x81 into 0x01. Mu-law 0x00 decodes to -32124, which is 0x8284 and so 84
    // 82 in the buffer.
    return {
        {"None", "NONE", 16, {0x12, 0x34, 0x80, 0x01}, 1, 16, {0x34, 0x12, 0x01, 0x80}},
        {"Twos", "twos", 16, {0x12, 0x34, 0x80, 0x01}, 1, 16, {0x34, 0x12, 0x01, 0x80}},
        {"Sowt", "sowt", 16, {0x12, 0x34, 0x80, 0x01}, 1, 16, {0x12, 0x34, 0x80, 0x01}},
        {"SowtEightBit", "sowt", 8, {0x00, 0x81}, 1, 8, {0x80, 0x01}},
        {"In24", "in24", 24, {0x12, 0x34, 0x56, 0x80, 0x00, 0x01}, 1, 24, {0x56, 0x34, 0x12, 0x01, 0x00, 0x80}},
        {"In32", "in32", 32, {1, 2, 3, 4}, 1, 32, {4, 3, 2, 1}},
        {"Fl32", "fl32", 32, fl32be, 3, 32, fl32le},
        {"Fl64", "fl64", 64, fl64be, 3, 64, fl64le},
        // G.711: mu-law 0xFF and A-law 0xD5 are the quietest codes; 0x00 and 0x2A the loudest.
        {"Ulaw", "ulaw", 8, {0xFF, 0x00, 0x80}, 1, 16, {0x00, 0x00, 0x84, 0x82, 0x7C, 0x7D}},
        {"Alaw", "alaw", 8, {0xD5, 0x55, 0xAA}, 1, 16, {0x08, 0x00, 0xF8, 0xFF, 0x00, 0x7E}},
        {"EightBitAiff", "", 8, {0x00, 0x7F, 0x80}, 1, 8, {0x80, 0xFF, 0x00}},
    };
}

class AiffCompression : public ::testing::TestWithParam<AiffCase> {
protected:
    ScratchDir dir_;
};

TEST_P(AiffCompression, DecodesToTheBufferLayout) {
    const AiffCase& c = GetParam();
    // The width of a sample as stored in the file, not as decoded: six "in24" bytes are 6 / 3 = 2
    // frames, and three mu-law bytes are 3 frames although they load as 6 bytes.
    const std::size_t width = c.type == "ulaw" || c.type == "alaw" ? 1 : (c.bits + 7) / 8;
    const auto frames = static_cast<std::uint32_t>(c.data.size() / width);
    // A large chunk before COMM: no header window would reach it.
    const Bytes file = Form({Chunk("ANNO", Bytes(501, 'a'), true), Chunk("COMM", Comm(1, frames, c.bits, kRate44100, c.type), true),
                             Ssnd(c.data)},
                            !c.type.empty());
    const std::string name = dir_.File("x.aif");
    WriteBytes(name, file);
    TAudioInfo info;
    SampleBuffer samples;
    const HandlerResult result = LoadAiff(name, info, samples);
    ASSERT_TRUE(result.IsDone()) << result.message;
    EXPECT_EQ(info.FormatTag, c.formatTag);
    EXPECT_EQ(info.BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(info.SampleCount, static_cast<std::int32_t>(frames));
    // The sizes must agree before the next line reads that many bytes from the loaded block.
    ASSERT_EQ(static_cast<std::size_t>(DataSize(info)), c.expected.size());
    EXPECT_EQ(Bytes(samples.get(), samples.get() + c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, AiffCompression, ::testing::ValuesIn(AiffCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// One file with a header the loaders must turn down, and a piece of text the message must contain.
struct Refusal {
    const char* name;
    Bytes file;
    const char* extension;
    const char* reason;       // part of the message, beside the file's name
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Apart from the value named by the row, the files are well formed, with 8 bytes of samples, so
// the refusal has one cause. In the rates, exponent bits all set with a nonzero fraction make a
// NaN, and 0xC00E is 0x400E with the sign bit, hence -44100. The WAV rate 0xFFFF3CB0 is
// 4294917296, beyond the 2147483647 an int32 can hold.
std::vector<Refusal> Refusals() {
    const Bytes ssnd = Ssnd(Bytes(8, 1));
    const Bytes data = Chunk("data", Ramp(8));
    return {
        {"AiffcIma4", Form({Chunk("COMM", Comm(1, 4, 16, kRate44100, "ima4"), true), ssnd}, true), "aif", "'ima4'"},
        {"AiffNanRate", Form({Chunk("COMM", Comm(1, 4, 16, {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}), true), ssnd}, false),
         "aif", "sample rate"},
        {"AiffNegativeRate", Form({Chunk("COMM", Comm(1, 4, 16, {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}), true), ssnd}, false),
         "aif", "-44100 Hz"},
        {"AiffZeroRate", Form({Chunk("COMM", Comm(1, 4, 16, Bytes(10, 0)), true), ssnd}, false), "aif", "0 Hz"},
        {"AiffNoChannels", Form({Chunk("COMM", Comm(0, 4, 16, kRate44100), true), ssnd}, false), "aif", "0 channels"},
        {"WaveNoChannels", Riff({Chunk("fmt ", Fmt(1, 0, 44100, 16)), data}), "wav", "0 channels"},
        {"WaveZeroRate", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data}), "wav", "0 Hz"},
        {"WaveRateAboveInt32", Riff({Chunk("fmt ", Fmt(1, 1, 0xFFFF3CB0, 16)), data}), "wav", "Hz"},
        {"WaveZeroBits", Riff({Chunk("fmt ", Fmt(1, 1, 44100, 0)), data}), "wav", "0 bits"},
    };
}

class HeaderRefusals : public ::testing::TestWithParam<Refusal> {
protected:
    ScratchDir dir_;
};

// Whatever the extension, the file's own loader refuses it, naming it and the reason.
TEST_P(HeaderRefusals, NameTheFileAndTheReason) {
    const Refusal& c = GetParam();
    for (const std::string& extension : {std::string(c.extension), std::string("xyz")}) {
        const std::string name = dir_.File("odd." + extension);
        WriteBytes(name, c.file);
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        const HandlerResult result = OpenSoundFile(SoundFormats(), name, info, samples);
        ASSERT_TRUE(result.IsFailed()) << extension;
        // The opening quote directly before "odd." means the message must give the bare file name,
        // not its whole path.
        EXPECT_NE(result.message.find("'odd." + extension + "'"), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
        // A refused file must leave the caller without a source.
        EXPECT_FALSE(samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderRefusals, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return std::string(p.param.name); });

// The cast to uint16 keeps the two's complement bits, so -32768 is written as 00 80.
Bytes Le16(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) PutLE(b, static_cast<std::uint16_t>(v), 2);
    return b;
}

// One call of MixTo16BitMono. The width is the bytes of one sample of one channel, and clipped
// counts source samples before the mix, not output frames.
struct Conversion {
    const char* name;
    std::int32_t formatTag;
    std::size_t width;
    std::int32_t channels;
    Bytes in;
    Bytes out;              // 16-bit mono
    std::uint64_t clipped;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

// Narrows to float first, so the bytes carry the float's rounding. NaN survives the conversion.
Bytes Floats(std::initializer_list<double> values) {
    Bytes b;
    for (double v : values) {
        const auto f = static_cast<float>(v);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        PutLE(b, u, 4);
    }
    return b;
}

Bytes Doubles(std::initializer_list<double> values) {
    Bytes b;
    for (double v : values) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        PutLE(b, u, 8);
    }
    return b;
}

std::vector<Conversion> Conversions() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In 24 bits 0x12347F rounds down to 0x1234 and 0x123480 up to 0x1235. Floats are scaled by
    // 32768: 0.999 gives 32735.2 and so 32735, while 1.0 would give 32768, is held at 32767 and is
    // not counted as clipped. NaN becomes -32768 and is counted. In stereo, 16384 on both channels
    // gives 32768 * 19/40 = 15564.8, and the mix drops the fraction.
    return {
        // Rounded to nearest, halves upward; the top stays at 32767.
        {"TwentyFourBit", 1, 3, 1, {0x7F, 0x34, 0x12, 0x80, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF},
         Le16({0x1234, 0x1235, 32767, -32768, 0}), 0},
        {"ThirtyTwoBit", 1, 4, 1, {0xFF, 0x7F, 0x34, 0x12, 0x00, 0x80, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x7F},
         Le16({0x1234, 0x1235, 32767}), 0},
        {"Float", 3, 4, 1, Floats({0.5, -0.5, 1.0, -1.0, 0.25 / 32768}), Le16({16384, -16384, 32767, -32768, 0}), 0},
        {"FloatClipped", 3, 4, 1, Floats({1.5, -2.0, nan, 0.999}), Le16({32767, -32768, -32768, 32735}), 3},
        {"Double", 3, 8, 1, Doubles({0.5, -1.0000001}), Le16({16384, -32768}), 1},
        // Each sample is made 16-bit first, then the channels are mixed at 19/40.
        {"FloatStereo", 3, 4, 2, Floats({0.5, 0.5, 1.0, 3.0}), Le16({15564, 31128}), 1},
        {"TwentyFourBitStereo", 1, 3, 2, {0x00, 0x00, 0x40, 0x00, 0x00, 0x40}, Le16({15564}), 0},
    };
}

class SixteenBitConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(SixteenBitConversion, RoundsAndCountsTheClipped) {
    const Conversion& c = GetParam();
    // Bytes to frames: the FloatStereo row has 16 / 4 / 2 = 2, and each frame yields one 16-bit
    // sample, two bytes of output.
    const std::size_t frames = c.in.size() / c.width / static_cast<std::size_t>(c.channels);
    Bytes out(frames * 2);
    std::uint64_t clipped = 0;
    MixTo16BitMono(c.in.data(), frames, c.channels, c.width, out.data(), c.formatTag, &clipped);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(clipped, c.clipped);
}

INSTANTIATE_TEST_SUITE_P(Sources, SixteenBitConversion, ::testing::ValuesIn(Conversions()),
                         [](const auto& p) { return std::string(p.param.name); });

using BlockSaver = HandlerResult (*)(const std::string&, const TAudioInfo&, const std::uint8_t*, Host&);
// Pairs a saver with its extension, so that one loop can run the same checks on several savers.
struct SaverRow {
    BlockSaver saver;
    const char* extension;
};

class Savers : public ::testing::Test {
protected:
    ScratchDir dir_;
    RecordingHost host_;
};

// A float source becomes a voice and a TX16W wave, the clipped samples named in a note;
// a WAV keeps it as it is.
TEST_F(Savers, TakeFloatSourcesAndReportTheClipped) {
    // Two of the four samples, 1.5 and -3.0, lie outside the range, which is the count the note
    // must give.
    const Bytes samples = Floats({0.5, 1.5, -3.0, 0.0});
    const TAudioInfo info{3, 1, 44100, 32, 0, 4, "in.wav", "IEEE float"};
    for (const auto& [saver, extension] : {SaverRow{SaveFZVoice, "fzv"}, SaverRow{SaveTX16W, "txw"}}) {
        const HandlerResult result = saver(dir_.File(std::string("f.") + extension), info, samples.data(), host_);
        ASSERT_TRUE(result.IsDone()) << result.message;
        EXPECT_EQ(result.message, "2 samples lay outside -1.0 to 1.0 and were clipped.");
    }
    TAudioInfo voice;
    SampleBuffer voiceSamples;
    ASSERT_TRUE(LoadFZVoice(dir_.File("f.fzv"), voice, voiceSamples));
    // Compares the 4 samples written, at 2 bytes each: 0.5 becomes 16384 and the two clipped ones
    // land on the ends of the 16-bit range.
    EXPECT_EQ(Bytes(voiceSamples.get(), voiceSamples.get() + 8), Le16({16384, 32767, -32768, 0}));

    const HandlerResult wav = SaveWave(dir_.File("f.wav"), info, samples.data(), host_);
    ASSERT_TRUE(wav.IsDone());
    // An empty message shows that nothing was clipped: the WAV stores the floats themselves, 1.5
    // and -3.0 included, as the comparison of all 16 bytes below confirms.
    EXPECT_EQ(wav.message, "");
    TAudioInfo back;
    SampleBuffer backSamples;
    ASSERT_TRUE(LoadWave(dir_.File("f.wav"), back, backSamples));
    EXPECT_EQ(back.FormatTag, 3);
    EXPECT_EQ(back.BitsPerSample, 32);
    EXPECT_EQ(Bytes(backSamples.get(), backSamples.get() + 16), samples);
}

TEST_F(Savers, TwentyFourBitWaveKeepsItsWidth) {
    const Bytes samples = {1, 2, 3, 4, 5, 6};
    // The sample count covers both channels: 6 bytes at 3 bytes a sample are 2 samples, which here
    // make one stereo frame.
    ASSERT_TRUE(SaveWave(dir_.File("w.wav"), {1, 2, 48000, 24, 0, 2, "", ""}, samples.data(), host_));
    TAudioInfo back;
    SampleBuffer backSamples;
    ASSERT_TRUE(LoadWave(dir_.File("w.wav"), back, backSamples));
    EXPECT_EQ(back.BitsPerSample, 24);
    EXPECT_EQ(back.Channels, 2);
    EXPECT_EQ(Bytes(backSamples.get(), backSamples.get() + 6), samples);
}

// No saver reports an empty file as written.
TEST_F(Savers, RefuseAnEmptySoundAndCreateNothing) {
    for (const auto& [saver, extension] :
         {SaverRow{SaveWave, "wav"}, SaverRow{SaveTX16W, "txw"}, SaverRow{SaveFZVoice, "fzv"}}) {
        const std::string name = dir_.File(std::string("empty.") + extension);
        // Gives the savers a real pointer, so that the count of 0 alone is the reason to refuse.
        const std::uint8_t none[2] = {};
        const HandlerResult result = saver(name, {1, 1, 44100, 16, 0, 0, "", ""}, none, host_);
        EXPECT_TRUE(result.IsFailed()) << extension;
        EXPECT_EQ(result.message, kEmptySoundText) << extension;
        EXPECT_FALSE(std::filesystem::exists(name)) << extension;
    }
}

// The libsndfile loader's row of the loader suite: a FLAC file written by the library.
Bytes FlacFixture() {
    ScratchDir dir;
    const std::string name = dir.File("f.flac");
    // Zeroed first, as libsndfile reads this struct when it opens a file for writing; the three
    // fields below describe the output.
    SF_INFO about{};
    about.samplerate = 32000;
    about.channels = 2;
    about.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(name.c_str(), SFM_WRITE, &about);
    if (!file) return {};
    std::vector<short> frames(2 * 500);
    // The subtraction wraps in size_t while i is below 244, and the cast to short brings back the
    // negative value. The ramp runs from -9000 to 999 * 37 - 9000 = 27963, so it fits 16 bits.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<short>(i * 37 - 9000);
    // The count is in frames, not samples: 500 frames of two channels use up the 1000 values.
    sf_writef_short(file, frames.data(), 500);
    // Has to come before ReadBytes, since closing writes out what the library still holds and
    // completes the file.
    sf_close(file);
    return ReadBytes(name);
}

// FLAC is lossless, so the samples must match FlacFixture's ramp exactly; a change of the formula
// there needs the same change here. SampleCount is 1000 because it counts both channels of the 500
// frames.
void CheckFlac(const TAudioInfo& info, const std::uint8_t* samples) {
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.SampleRate, 32000);
    EXPECT_EQ(info.BitsPerSample, 16);
    EXPECT_EQ(info.SampleCount, 1000);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<std::int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8)),
                  static_cast<short>(i * 37 - 9000))
            << i;
}

// Runs during static initialization and just stores the function pointers; the fixture is made
// when the suite calls FlacFixture.
MORVADEL_LOADER_CASE({"SndFileFlac", "flac", LoadSndFile, FlacFixture, CheckFlac});

} // namespace
} // namespace morvadel::testing

namespace morvadel::testing {
namespace {

// A voice without the 16-byte file header, as disk tools write it, loads with its wave
// size from the file's length; the same bytes with a name that is no text do not.
TEST(HeaderlessVoice, LoadsWithTheWaveSizeFromItsLength) {
    ScratchDir dir;
    RecordingHost host;
    // 1500 samples are 3000 bytes, deliberately no multiple of 1024, so that the rounding of the
    // wave size shows.
    Bytes samples(2 * 1500);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 5);
    Bytes file = SaveToBytes(SaveFZVoice, {1, 1, 18000, 16, 0, 1500, "", ""}, samples.data(), "fzv");
    // Wipes the 16 bytes at offset 1000, where the saver put the file header, and leaves the
    // file's length as it was.
    std::fill(file.begin() + 1000, file.begin() + 1016, 0);
    const std::string name = dir.File("bare.fzv");
    WriteBytes(name, file);
    TAudioInfo info;
    SampleBuffer loaded;
    ASSERT_TRUE(LoadFZVoice(name, info, loaded));
    // The 3000 bytes fill three blocks of 1024, so 3072 / 2 = 1536 samples load, 36 more than were
    // saved. The comparison below therefore stops at the size of the original samples.
    EXPECT_EQ(info.SampleCount, 1536);   // three whole kilobytes
    EXPECT_EQ(info.SampleRate, 18000);
    EXPECT_EQ(Bytes(loaded.get(), loaded.get() + samples.size()), samples);

    // A send builds the header it lacks: one voice, W from the length, K = W + 1.
    const std::optional<fz::DumpFileHeader> header = fz::HeaderlessVoiceHeader(file.data(), file.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dumpType, fz::kDumpVoice);
    EXPECT_EQ(header->voiceCount, 1);
    EXPECT_EQ(header->waveSize, 3);
    EXPECT_EQ(header->dumpSize, 4);

    // A control character in place of a text one. The loader must then decline the file, which is
    // a different result from loading it with a damaged name.
    file[0xB2] = 0x01;   // the name's first character
    WriteBytes(name, file);
    EXPECT_TRUE(LoadFZVoice(name, info, loaded).IsDeclined());
}

} // namespace
} // namespace morvadel::testing
