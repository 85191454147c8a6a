// The voice and bank record views against records laid out by hand from the FZ's field
// tables, the relocation rule, the voice this program saves for a sound, the rate codes.

#include "fz/BankRecord.h"
#include "fz/VoiceRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>

namespace morvadel::fz {
namespace {

using VoiceBytes = std::array<std::uint8_t, kVoiceRecordSize>;
using BankBytes = std::array<std::uint8_t, kBankRecordSize>;

// Little-endian values laid out the way the field tables give them.
template <std::size_t N>
void Lay(std::array<std::uint8_t, N>& bytes, std::size_t offset, int width, std::uint32_t value) {
    // Byte i takes bits 8*i to 8*i + 7 of value, so 0x101D at width 2 is stored as 0x1D, 0x10.
    // Bits beyond the width are dropped, and offset + width must not exceed N.
    for (int i = 0; i < width; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One row of the voice field table. raw and value differ where a field shares its word with
// another or is signed: "looped[7] skip" lays 0x80000000 but reads 1, and "dcp" lays 0xF400 but
// reads -3072.
struct VoiceFieldCase {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t raw;   // the bytes at offset, little-endian
    std::uint32_t value; // what the view reads from them
    // Both accessors carry the value as uint32_t so that fields of different types fit one table.
    // The cast sign-extends negative readings: 0x81 in vel_dcq_kf must read as -127, that is
    // 0xFFFFFF81.
    std::function<std::uint32_t(VoiceRecordView)> get;
    std::function<void(VoiceRecord, std::uint32_t)> set;
};

std::ostream& operator<<(std::ostream& os, const VoiceFieldCase& c) { return os << c.name; }

class VoiceFields : public ::testing::TestWithParam<VoiceFieldCase> {};

// Checks both directions on separate zeroed records. The second comparison covers the whole
// record, so a setter that spills into a neighbouring byte fails here. Starting from zeros cannot
// show that bits sharing a word survive a write; LoopAddressesKeepTheirFineAndSkipBits covers
// that.
TEST_P(VoiceFields, ReadsItsBytesAndWritesOnlyThem) {
    const VoiceFieldCase& c = GetParam();
    VoiceBytes laid{};
    Lay(laid, c.offset, c.width, c.raw);
    EXPECT_EQ(c.get(VoiceRecordView(laid.data())), c.value);

    VoiceBytes written{};
    c.set(VoiceRecord(written.data()), c.value);
    EXPECT_EQ(written, laid);
}

// Expands to two lambdas with a comma between them, which fill get and set of a row. The setter
// text is pasted into the second lambda's body, so rows can name its parameter x and convert it to
// the field's own type.
#define VOICE_FIELD(getter, setter) \
    [](VoiceRecordView v) { return static_cast<std::uint32_t>(v.getter); }, \
    [](VoiceRecord v, std::uint32_t x) { v.setter; }

// Array fields are probed at different elements, so a wrong base or stride shows: loopst[7] lies 7
// * 4 = 28 bytes past 0x14, looptm[7] lies 7 * 2 = 14 past 0x64. Rows that give a constant as the
// value also pin it to its stored number, such as kNoLoop to 8.
INSTANTIATE_TEST_SUITE_P(
    FieldTable, VoiceFields,
    ::testing::Values(
        VoiceFieldCase{"wavst", 0x00, 4, 0x00012345, 0x00012345, VOICE_FIELD(WaveStart(), SetWaveStart(x))},
        VoiceFieldCase{"waved", 0x04, 4, 0x000FFFFF, 0x000FFFFF, VOICE_FIELD(WaveEnd(), SetWaveEnd(x))},
        VoiceFieldCase{"genst", 0x08, 4, 0x01020304, 0x01020304, VOICE_FIELD(GenStart(), SetGenStart(x))},
        VoiceFieldCase{"gened", 0x0C, 4, 0xA0B0C0D0, 0xA0B0C0D0, VOICE_FIELD(GenEnd(), SetGenEnd(x))},
        VoiceFieldCase{"loop", 0x10, 2, 0x101D, kLoopModeReverse, VOICE_FIELD(LoopMode(), SetLoopMode(static_cast<std::uint16_t>(x)))},
        VoiceFieldCase{"loop_sus", 0x12, 1, 8, kNoLoop, VOICE_FIELD(SustainLoop(), SetSustainLoop(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"loop_end", 0x13, 1, 7, 7, VOICE_FIELD(EndLoop(), SetEndLoop(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"loopst[0] address", 0x14, 4, 0x00ABCDEF, 0x00ABCDEF, VOICE_FIELD(LoopStart(0), SetLoopStart(0, x))},
        VoiceFieldCase{"loopst[7] fine", 0x14 + 28, 4, 0x9C000000, 0x9C, VOICE_FIELD(LoopFine(7), SetLoopFine(7, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"looped[0] address", 0x34, 4, 0x7FFFFFFF, 0x7FFFFFFF, VOICE_FIELD(LoopEnd(0), SetLoopEnd(0, x))},
        VoiceFieldCase{"looped[7] skip", 0x34 + 28, 4, 0x80000000, 1, VOICE_FIELD(LoopSkip(7), SetLoopSkip(7, x != 0))},
        VoiceFieldCase{"loopxf[3]", 0x54 + 6, 2, 1023, 1023, VOICE_FIELD(LoopCrossfade(3), SetLoopCrossfade(3, static_cast<std::uint16_t>(x)))},
        VoiceFieldCase{"looptm[7]", 0x64 + 14, 2, 1022, 1022, VOICE_FIELD(LoopTime(7), SetLoopTime(7, static_cast<std::uint16_t>(x)))},
        VoiceFieldCase{"dcp", 0x74, 2, 0xF400, static_cast<std::uint32_t>(-3072), VOICE_FIELD(PitchOffset(), SetPitchOffset(static_cast<std::int16_t>(x)))},
        VoiceFieldCase{"dcf", 0x76, 1, 127, 127, VOICE_FIELD(FilterCutoff(), SetFilterCutoff(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dcq", 0x77, 1, 0x55, 0x55, VOICE_FIELD(Resonance(), SetResonance(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dca_sus", 0x78, 1, 3, 3, VOICE_FIELD(EnvelopeSustain(Envelope::kAmplitude), SetEnvelopeSustain(Envelope::kAmplitude, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dca_end", 0x79, 1, 7, 7, VOICE_FIELD(EnvelopeEnd(Envelope::kAmplitude), SetEnvelopeEnd(Envelope::kAmplitude, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dca_rate[7]", 0x7A + 7, 1, 0xC0, 0xC0, VOICE_FIELD(EnvelopeRate(Envelope::kAmplitude, 7), SetEnvelopeRate(Envelope::kAmplitude, 7, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dca_stop[0]", 0x82, 1, 255, 255, VOICE_FIELD(EnvelopeStop(Envelope::kAmplitude, 0), SetEnvelopeStop(Envelope::kAmplitude, 0, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dcf_sus", 0x8A, 1, 2, 2, VOICE_FIELD(EnvelopeSustain(Envelope::kFilter), SetEnvelopeSustain(Envelope::kFilter, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dcf_end", 0x8B, 1, 6, 6, VOICE_FIELD(EnvelopeEnd(Envelope::kFilter), SetEnvelopeEnd(Envelope::kFilter, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dcf_rate[0]", 0x8C, 1, 0x7F, 0x7F, VOICE_FIELD(EnvelopeRate(Envelope::kFilter, 0), SetEnvelopeRate(Envelope::kFilter, 0, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"dcf_stop[7]", 0x94 + 7, 1, 0x90, 0x90, VOICE_FIELD(EnvelopeStop(Envelope::kFilter, 7), SetEnvelopeStop(Envelope::kFilter, 7, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lfo_delay", 0x9C, 2, 65535, 65535, VOICE_FIELD(LfoDelay(), SetLfoDelay(static_cast<std::uint16_t>(x)))},
        VoiceFieldCase{"lfo_name", 0x9E, 1, 0x83, 0x83, VOICE_FIELD(LfoWave(), SetLfoWave(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lfo_atck", 0x9F, 1, 1, 1, VOICE_FIELD(LfoAttack(), SetLfoAttack(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lfo_rate", 0xA0, 1, 90, 90, VOICE_FIELD(LfoRate(), SetLfoRate(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lfo_dcp", 0xA1, 1, 11, 11, VOICE_FIELD(LfoDepth(LfoTarget::kPitch), SetLfoDepth(LfoTarget::kPitch, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lfo_dcq", 0xA4, 1, 14, 14, VOICE_FIELD(LfoDepth(LfoTarget::kResonance), SetLfoDepth(LfoTarget::kResonance, static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"vel_dcq_kf", 0xA5, 1, 0x81, static_cast<std::uint32_t>(-127), VOICE_FIELD(SensitivityOf(Sensitivity::kVelocityResonance), SetSensitivity(Sensitivity::kVelocityResonance, static_cast<std::int8_t>(x)))},
        VoiceFieldCase{"vel_dca_kf", 0xAA, 1, 80, 80, VOICE_FIELD(SensitivityOf(Sensitivity::kVelocityAmplitude), SetSensitivity(Sensitivity::kVelocityAmplitude, static_cast<std::int8_t>(x)))},
        VoiceFieldCase{"vel_dcf_rs", 0xAD, 1, 0xF8, static_cast<std::uint32_t>(-8), VOICE_FIELD(SensitivityOf(Sensitivity::kVelocityFilterRate), SetSensitivity(Sensitivity::kVelocityFilterRate, static_cast<std::int8_t>(x)))},
        VoiceFieldCase{"hwid", 0xAE, 1, 96, 96, VOICE_FIELD(KeyHigh(), SetKeyHigh(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"lwid", 0xAF, 1, 36, 36, VOICE_FIELD(KeyLow(), SetKeyLow(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"cent", 0xB0, 1, 72, 72, VOICE_FIELD(KeyCentre(), SetKeyCentre(static_cast<std::uint8_t>(x)))},
        VoiceFieldCase{"samp", 0xB1, 1, 2, kRateCode9k, VOICE_FIELD(RateCode(), SetRateCode(static_cast<std::uint8_t>(x)))}),
    [](const auto& info) {
        // GoogleTest accepts just letters, digits and underscores in these names and needs them
        // distinct; "loopst[0] address" becomes "loopst_0__address".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A loop start word holds fine in bits 24 to 31 above a 24-bit address; a loop end word holds skip
// in bit 31 above a 31-bit address. Each setter must therefore merge its part into the word
// already there, so the checks look at whole words.
TEST(VoiceRecord, LoopAddressesKeepTheirFineAndSkipBits) {
    VoiceBytes bytes{};
    Lay(bytes, 0x14 + 4, 4, 0xAB000010);   // loopst[1]: fine 0xAB, address 0x10
    Lay(bytes, 0x34 + 4, 4, 0x80000020);   // looped[1]: skip, address 0x20
    VoiceRecord voice(bytes.data());
    voice.SetLoopStart(1, 0x01FFFFFF);      // only 24 bits reach the field
    voice.SetLoopEnd(1, 0x12345);
    EXPECT_EQ(voice.LoopStartWord(1), 0xABFFFFFFu);
    EXPECT_EQ(voice.LoopEndWord(1), 0x80012345u);
    voice.SetLoopSkip(1, false);
    voice.SetLoopFine(1, 0);
    EXPECT_EQ(voice.LoopStartWord(1), 0x00FFFFFFu);
    EXPECT_EQ(voice.LoopEndWord(1), 0x00012345u);
}

// SetName pads a short name with spaces to 12 characters and cuts a long one there: "SNARE" gains
// seven spaces, "FIFTEEN CHARSXX" ends at "FIFTEEN CHAR". Name returns the padding as well, so
// callers that compare names must allow for it.
TEST(VoiceRecord, NameIsTwelveCharactersBeforeTwoZeroBytes) {
    VoiceBytes bytes{};
    bytes[0xB2 + 12] = 0xEE;   // the view leaves the two bytes after the name alone
    VoiceRecord voice(bytes.data());
    voice.SetName("SNARE");
    // The length 14 is passed because the expected text ends in a zero byte, at which a plain C
    // string conversion would stop.
    EXPECT_EQ(std::string(bytes.begin() + 0xB2, bytes.begin() + 0xB2 + 14), std::string("SNARE       \xEE\0", 14));
    EXPECT_EQ(voice.Name(), "SNARE       ");
    voice.SetName("FIFTEEN CHARSXX");
    EXPECT_EQ(voice.Name(), "FIFTEEN CHAR");
    EXPECT_EQ(bytes[0xB2 + 12], 0xEE);
}

// Relocation: add delta to wavst, waved, genst, gened whole; to loop starts in bits 0..23 and
// loop ends in bits 0..30 only; loop crossfade and loop time untouched.
TEST(VoiceRecord, RelocationMovesAddressesOnly) {
    VoiceBytes bytes{};
    Lay(bytes, 0x00, 4, 1000);
    Lay(bytes, 0x04, 4, 5000);
    Lay(bytes, 0x08, 4, 1100);
    Lay(bytes, 0x0C, 4, 4900);
    // Each loop gets its own numbers, so a mixed-up index shows. Odd loops carry the skip bit and
    // even ones do not, which tests both states beside a moving address.
    for (std::size_t k = 0; k < 8; ++k) {
        Lay(bytes, 0x14 + 4 * k, 4, 0xAB000000 | static_cast<std::uint32_t>(2000 + k));
        Lay(bytes, 0x34 + 4 * k, 4, (k % 2 ? 0x80000000u : 0u) | static_cast<std::uint32_t>(3000 + k));
        Lay(bytes, 0x54 + 2 * k, 2, 1000 + static_cast<std::uint32_t>(k));
        Lay(bytes, 0x64 + 2 * k, 2, 100 + static_cast<std::uint32_t>(k));
    }
    // Starting from a copy brings the untouched fields into the check: crossfade and time are not
    // laid again below, so they must keep their old values.
    VoiceBytes expected = bytes;
    Lay(expected, 0x00, 4, 1512);
    Lay(expected, 0x04, 4, 5512);
    Lay(expected, 0x08, 4, 1612);
    Lay(expected, 0x0C, 4, 5412);
    for (std::size_t k = 0; k < 8; ++k) {
        Lay(expected, 0x14 + 4 * k, 4, 0xAB000000 | static_cast<std::uint32_t>(2512 + k));
        Lay(expected, 0x34 + 4 * k, 4, (k % 2 ? 0x80000000u : 0u) | static_cast<std::uint32_t>(3512 + k));
    }
    Relocate(VoiceRecord(bytes.data()), 512);
    EXPECT_EQ(bytes, expected);

    // RelocateTo works out the delta from the current wave start: 0 - 1512 = -1512. That moves
    // waved from 5512 to 4000, loop 2's start from 2514 to 1002 and loop 3's end from 3515 to
    // 2003.
    RelocateTo(VoiceRecord(bytes.data()), 0);   // back to the start of its own wave area
    VoiceRecordView voice(bytes.data());
    EXPECT_EQ(voice.WaveStart(), 0u);
    EXPECT_EQ(voice.WaveEnd(), 4000u);
    EXPECT_EQ(voice.GenStart(), 100u);
    EXPECT_EQ(voice.GenEnd(), 3900u);
    EXPECT_EQ(voice.LoopStartWord(2), 0xAB000000u | 1002u);
    EXPECT_EQ(voice.LoopEndWord(3), 0x80000000u | 2003u);
    EXPECT_EQ(voice.LoopCrossfade(3), 1003);
    EXPECT_EQ(voice.LoopTime(3), 103);
}

TEST(VoiceRecord, RelocationNeverCarriesIntoFineOrSkip) {
    // Adding to the whole 32-bit word would turn fine 0x12 into 0x13 and set the skip bit.
    VoiceBytes bytes{};
    Lay(bytes, 0x14, 4, 0x12FFFFFF);
    Lay(bytes, 0x34, 4, 0x7FFFFFFF);
    Relocate(VoiceRecord(bytes.data()), 1);
    VoiceRecordView voice(bytes.data());
    // Each address wraps inside its own field: 0xFFFFFF + 1 is 0 in 24 bits, and 0x7FFFFFFF + 1 is
    // 0 in 31 bits.
    EXPECT_EQ(voice.LoopStartWord(0), 0x12000000u);
    EXPECT_EQ(voice.LoopEndWord(0), 0x00000000u);
}

// The parameter block the voice saver writes for n samples: every byte not listed is 0.
VoiceBytes SavedVoiceBlock(std::uint32_t end, std::uint32_t loop, std::uint8_t rateCode) {
    // The offsets are decimal here but name the same fields as the table above: 118 is 0x76, dcf,
    // and 177 is 0xB1, samp.
    VoiceBytes b{};
    Lay(b, 4, 4, end);
    Lay(b, 12, 4, loop);
    Lay(b, 16, 2, 471);
    // Sixteen words from 20 to 83 cover loopst at 0x14 and looped at 0x34 together, so all eight
    // loops start and end on the same address.
    for (std::size_t i = 0; i < 16; ++i) Lay(b, 20 + 4 * i, 4, loop);
    for (std::size_t i = 0; i < 8; ++i) Lay(b, 100 + 2 * i, 2, 100);
    b[118] = 127;
    b[119] = 127;
    // In both envelopes the end stage is 7 and the sustain stage stays 0. Stage 0 has rate 127 and
    // stop 255; stages 1 to 7 share one rate, 192 for amplitude and 144 for filter, with their
    // stops left at 0.
    b[121] = 7;
    b[122] = 127;
    for (std::size_t i = 123; i <= 129; ++i) b[i] = 192;
    b[130] = 255;
    b[139] = 7;
    b[140] = 127;
    for (std::size_t i = 141; i <= 147; ++i) b[i] = 144;
    b[148] = 255;
    b[160] = 90;
    b[174] = 96;
    b[175] = 36;
    b[176] = 72;
    b[177] = rateCode;
    return b;
}

// For 1000 samples the wave end is 998 (n - 2), while the generator end and the loop addresses are
// 996 (n - 4).
TEST(VoiceRecord, SoundVoiceIsTheSaversBlock) {
    VoiceBytes bytes;
    bytes.fill(0xEE);   // every byte not set is cleared
    FillSoundVoice(VoiceRecord(bytes.data()), 1000, kRateCode18k);
    EXPECT_EQ(bytes, SavedVoiceBlock(998, 996, 1));

    // For 3 samples n - 4 would be -1, so it stops at 0, while the end is still 3 - 2 = 1. The
    // record still holds the first voice, which this call has to replace completely.
    FillSoundVoice(VoiceRecord(bytes.data()), 3, kRateCode36k);   // no address below 0
    EXPECT_EQ(bytes, SavedVoiceBlock(1, 0, 0));
}

// The rows sit on both sides of each limit: 30001 gives code 0, 30000 and 13501 give 1, 13500
// gives 2. The way back has one rate per code, so 44100 returns as 36000, and a code without a
// rate gives nullopt.
TEST(VoiceRecord, RateCodes) {
    struct Row {
        std::int32_t rate;
        std::uint8_t code;
    };
    for (Row row : {Row{44100, 0}, Row{30001, 0}, Row{30000, 1}, Row{13501, 1}, Row{13500, 2}, Row{8000, 2}})
        EXPECT_EQ(RateCodeFor(row.rate), row.code) << row.rate;
    EXPECT_EQ(SampleRateOfCode(0), 36000);
    EXPECT_EQ(SampleRateOfCode(1), 18000);
    EXPECT_EQ(SampleRateOfCode(2), 9000);
    EXPECT_EQ(SampleRateOfCode(3), std::nullopt);
}

// A single value serves as both the stored bytes and the reading, because the fields listed are
// unsigned and fill their bytes completely.
struct BankFieldCase {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t value;
    std::function<std::uint32_t(BankRecordView)> get;
    std::function<void(BankRecord, std::uint32_t)> set;
};

std::ostream& operator<<(std::ostream& os, const BankFieldCase& c) { return os << c.name; }

class BankFields : public ::testing::TestWithParam<BankFieldCase> {};

TEST_P(BankFields, ReadsItsBytesAndWritesOnlyThem) {
    const BankFieldCase& c = GetParam();
    BankBytes laid{};
    Lay(laid, c.offset, c.width, c.value);
    EXPECT_EQ(c.get(BankRecordView(laid.data())), c.value);

    BankBytes written{};
    c.set(BankRecord(written.data()), c.value);
    EXPECT_EQ(written, laid);
}

#define BANK_FIELD(getter, setter) \
    [](BankRecordView b) { return static_cast<std::uint32_t>(b.getter); }, \
    [](BankRecord b, std::uint32_t x) { b.setter; }

// The one-byte arrays have 64 entries and so begin 0x40 apart (0x002, 0x042, 0x082). vp has two
// bytes per entry, which puts vp_63 at 0x202 + 126; its value 0x8001 checks that bit 15 passes
// through. Row names become test names unchanged, so they must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    FieldTable, BankFields,
    ::testing::Values(
        BankFieldCase{"bstep", 0x000, 2, 64, BANK_FIELD(AreaCount(), SetAreaCount(static_cast<std::uint16_t>(x)))},
        BankFieldCase{"hwid_0", 0x002, 1, 96, BANK_FIELD(KeyHigh(0), SetKeyHigh(0, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"hwid_63", 0x002 + 63, 1, 127, BANK_FIELD(KeyHigh(63), SetKeyHigh(63, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"lwid_1", 0x042 + 1, 1, 37, BANK_FIELD(KeyLow(1), SetKeyLow(1, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"htch_2", 0x082 + 2, 1, 127, BANK_FIELD(VelocityHigh(2), SetVelocityHigh(2, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"ltch_3", 0x0C2 + 3, 1, 1, BANK_FIELD(VelocityLow(3), SetVelocityLow(3, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"cent_2", 0x102 + 2, 1, 38, BANK_FIELD(KeyCentre(2), SetKeyCentre(2, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"mchn_2", 0x142 + 2, 1, 15, BANK_FIELD(Channel(2), SetChannel(2, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"gchn_4", 0x182 + 4, 1, 0x42, BANK_FIELD(Generators(4), SetGenerators(4, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"bvol_5", 0x1C2 + 5, 1, 27, BANK_FIELD(Level(5), SetLevel(5, static_cast<std::uint8_t>(x)))},
        BankFieldCase{"vp_0", 0x202, 2, 63, BANK_FIELD(Voice(0), SetVoice(0, static_cast<std::uint16_t>(x)))},
        BankFieldCase{"vp_63", 0x202 + 126, 2, 0x8001, BANK_FIELD(Voice(63), SetVoice(63, static_cast<std::uint16_t>(x)))}),
    [](const auto& info) { return std::string(info.param.name); });

// The name follows the 64 two-byte vp entries: 0x202 + 128 = 0x282. It is padded to 12 characters
// like a voice name, and the two bytes after it stay 0.
TEST(BankRecord, NameAt0x282) {
    BankBytes bytes{};
    BankRecord bank(bytes.data());
    bank.SetName("BANKZONE");
    EXPECT_EQ(std::string(bytes.begin() + 0x282, bytes.begin() + 0x290), std::string("BANKZONE    \0\0", 14));
    EXPECT_EQ(BankRecordView(bytes.data()).Name(), "BANKZONE    ");
}

} // namespace
} // namespace morvadel::fz
