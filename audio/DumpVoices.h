#pragma once
// The voices inside full and bank dump files: their banks and voice records read, each
// voice taken out as a voice file or a sound, an SFZ instrument per bank; and bank or
// full dumps built from voice files.

#include "audio/Audio.h"
#include "audio/SampleStream.h"
#include "fz/VoiceRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvadel {

//! A dump file that cannot be read as one; what() is the reason.
class DumpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

//! One area (key split) of a bank.
struct DumpArea {
    int lowKey = 0;
    int highKey = 0;
    int lowVelocity = 0;
    int highVelocity = 0;
    int centre = 0;     // original key
    int voice = 0;      // 0-based voice number
};

struct DumpBank {
    std::string name;   // trailing blanks trimmed
    std::vector<DumpArea> areas;
};

struct DumpVoice {
    std::string name;   // trailing blanks trimmed
    std::int32_t sampleRate = 0;
    std::uint32_t frames = 0;   // waved - wavst
    std::optional<TSampleLoop> loop;   // relative to wavst
    std::array<std::uint8_t, fz::kVoiceRecordSize> record{};
};

//! The banks and voices of a full or bank dump file, and its wave area on demand.
class DumpVoices {
public:
    //! nullopt when the file is no full or bank dump; throws DumpError when it is one but
    //! its counts or records cannot be read, std::runtime_error when the file cannot be.
    static std::optional<DumpVoices> Read(const std::string& fileName);

    std::uint8_t DumpType() const { return type_; }
    const std::vector<DumpBank>& Banks() const { return banks_; }
    const std::vector<DumpVoice>& Voices() const { return voices_; }

    //! Voice index (0-based) as a voice file: its record moved to wave address 0, its wave
    //! range cut out up to the end of the block holding its last sample (zeros where the
    //! dump ends early).
    std::vector<std::uint8_t> VoiceFile(int index) const;
    //! Voice index as a sound: 16-bit mono at its rate, its samples [wavst, waved), its
    //! sustain loop and centre key.
    TAudioInfo VoiceSound(int index, std::vector<std::uint8_t>& samples) const;
    //! Writes voice index to target: the voice file itself for ".fzv", else converted by
    //! the target's extension.
    HandlerResult SaveVoice(const TFormatTable& formats, int index, const std::string& target, Host& host) const;

private:
    std::vector<std::uint8_t> Words(std::uint64_t from, std::uint64_t count) const;

    std::string file_;
    std::uint8_t type_ = 0;
    std::uint64_t waveOffset_ = 0;    // byte offset of the wave area in the file
    std::uint64_t origin_ = 0;        // the wave address of the area's first word
    std::vector<DumpBank> banks_;
    std::vector<DumpVoice> voices_;
};

//! How a bank is built.
struct BankBuild {
    std::string name = "FZ bank";
    bool unityKeys = false;   // key ranges around each voice's centre key, not one key each from C2
    bool fullDump = false;    // a full dump holding the one bank, not a bank dump
    std::uint64_t memorySamples = 0;   // refuse a wave area larger than this, when not 0
};
//! The lowest key of the FZ's keyboard, where a spread bank starts: C2.
inline constexpr int kLowestFzKey = 36;

//! A bank or full dump file image from voice files (their bytes); each voice keeps its
//! record, moved to its place in the wave area, and gets an area of its own. Throws
//! DumpError with the reason for more than 64 voices, a file that is no voice file, or a
//! wave area beyond the memory.
std::vector<std::uint8_t> BuildBankDump(const std::vector<std::vector<std::uint8_t>>& voiceFiles,
                                        const BankBuild& build);

//! The SFZ instrument of one bank: a region per area naming sampleNames[voice].
std::string SfzInstrument(const DumpVoices& dump, int bank, const std::vector<std::string>& sampleNames);
//! A file name for voice index in an SFZ folder: "01_NAME.wav", unsafe characters as "_".
std::string SfzSampleName(const DumpVoices& dump, int index);

} // namespace morvadel
