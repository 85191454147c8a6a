/*
 * Reads the FZ's full and bank dumps into banks and voices, hands single voices out as voice files
 * or sounds, and joins voice files into a new dump. Read parses the header and records once and
 * keeps the file's name, wave offset and origin; samples stay on disk until Words fetches them, so
 * the dump must still be there when a voice is taken out. SaveVoice picks VoiceFile or VoiceSound
 * by the target's extension. BuildBankDump needs no DumpVoices and works on bytes in memory. The
 * SFZ functions return text only and leave saving the samples to the caller.
 */
#include "audio/DumpVoices.h"

#include "audio/HandlerFiles.h"
#include "audio/fzunit.h"
#include "audio/SoundMarks.h"
#include "audio/VoiceMemory.h"
#include "fz/BankRecord.h"
#include "fz/DumpFileHeader.h"
#include "fz/DumpLayout.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace morvadel {

namespace {

// Voice records address the wave area in 16-bit words, file headers size it in blocks; this factor
// converts between the two.
constexpr std::uint64_t kBlockWords = fz::kSamplesPerWaveBlock;
// The effect record a built full dump carries: pitch bend over 3 semitones, as the FZ
// sets it at power-on; the rest 0.
constexpr std::uint8_t kDefaultBendDepth = 0x18;

// Cuts blanks and NULs from the end only. A name made of nothing else becomes "", which the SFZ
// functions test for.
std::string Trimmed(std::string name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// Rounds up, so a partly filled last block counts in full: with 512-word blocks, 512 words take 1
// block and 513 take 2. No words take none.
std::uint64_t BlocksFor(std::uint64_t words) { return (words + kBlockWords - 1) / kBlockWords; }

} // namespace

// Tells "not such a dump" (nullopt) from "such a dump, but unusable" (DumpError), so a caller can
// go on to other formats in the first case only.
std::optional<DumpVoices> DumpVoices::Read(const std::string& fileName) {
    InputFile file(fileName);
    std::vector<std::uint8_t> head(fz::kFileHeaderEnd);
    // A file too short for a header is no dump, not a damaged one.
    if (file.ReadAt(0, head.data(), head.size()) < head.size()) return std::nullopt;
    const std::optional<fz::DumpFileHeader> header = fz::ParseFileHeader(head.data() + fz::kFileHeaderOffset);
    if (!header || (header->dumpType != fz::kDumpFull && header->dumpType != fz::kDumpBank)) return std::nullopt;
    // The counts are checked before they size the layout and the record buffer.
    if (header->voiceCount > fz::kMaxVoices || header->bankCount > fz::kMaxBanks)
        throw DumpError("The dump names " + std::to_string(header->bankCount) + " banks and " +
                        std::to_string(header->voiceCount) + " voices; an FZ holds at most 8 and 64.");

    DumpVoices dump;
    dump.file_ = fileName;
    dump.type_ = header->dumpType;
    // A bank dump contributes one bank at most, whatever count its header gives; a full dump
    // contributes all it names.
    const int banks = header->dumpType == fz::kDumpBank ? std::min<int>(header->bankCount, 1) : header->bankCount;
    const fz::DumpLayout layout = fz::LayoutOf(header->dumpType, banks, header->voiceCount, header->waveSize);
    dump.waveOffset_ = layout.WaveOffset();
    // Only the records must be complete. A wave area that ends early is accepted, and the voices
    // are shortened to it below.
    if (file.Size() < dump.waveOffset_)
        throw DumpError("The dump file ends before its voice records: it holds " + std::to_string(file.Size()) +
                        " bytes, its records need " + std::to_string(dump.waveOffset_) + ".");
    // Everything ahead of the wave area is read in one go; the bank and voice offsets of the
    // layout index this buffer.
    std::vector<std::uint8_t> records(dump.waveOffset_);
    file.ReadAt(0, records.data(), records.size());

    for (int b = 0; b < banks; ++b) {
        const fz::BankRecordView bank(records.data() + layout.BankOffset(b));
        DumpBank out;
        out.name = Trimmed(bank.Name());
        const int areas = std::min<int>(bank.AreaCount(), fz::kAreas);
        for (int a = 0; a < areas; ++a) {
            const int voice = bank.Voice(a) & fz::kVoiceNumberMask;
            // Areas marked as placeholders or naming a voice the dump lacks are left out, so each
            // DumpArea kept holds a valid index into Voices(). SfzInstrument relies on that.
            if ((bank.Voice(a) & fz::kPlaceholderVoice) != 0 || voice >= header->voiceCount) continue;
            out.areas.push_back({bank.KeyLow(a), bank.KeyHigh(a), bank.VelocityLow(a), bank.VelocityHigh(a),
                                 bank.KeyCentre(a), voice});
        }
        dump.banks_.push_back(std::move(out));
    }
    // The span of addresses over all voices decides after the loop whether they count from 0 or
    // from somewhere in the FZ's memory.
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;
    for (int v = 0; v < header->voiceCount; ++v) {
        DumpVoice voice;
        std::memcpy(voice.record.data(), records.data() + layout.VoiceOffset(v), fz::kVoiceRecordSize);
        const fz::VoiceRecordView view(voice.record.data());
        voice.name = Trimmed(view.Name());
        voice.sampleRate = FZSampleRate(view.RateCode());
        // WaveEnd is exclusive. An empty or reversed range gives 0 frames instead of wrapping
        // around in unsigned arithmetic.
        voice.frames = view.WaveEnd() > view.WaveStart() ? view.WaveEnd() - view.WaveStart() : 0;
        voice.loop = SustainLoopOf(view);
        lowest = std::min<std::uint64_t>(lowest, view.WaveStart());
        highest = std::max<std::uint64_t>(highest, view.WaveEnd());
        dump.voices_.push_back(voice);
    }
    // A full dump's wave area starts at address 0. A bank dump's addresses may be the
    // FZ's own: when they run past its wave area, the lowest of them is its start.
    if (header->dumpType == fz::kDumpBank && !dump.voices_.empty() &&
        highest > static_cast<std::uint64_t>(header->waveSize) * kBlockWords)
        dump.origin_ = lowest;
    // A voice is never longer than the samples the file holds from its start.
    const std::uint64_t held = (file.Size() - dump.waveOffset_) / 2;
    // This needs the final origin_, hence a second pass over the voices. With 1000 words held, a
    // voice of 300 frames starting 900 words after the origin keeps 100; one starting at 1000 or
    // later keeps 0.
    for (DumpVoice& voice : dump.voices_) {
        const std::uint64_t start = fz::VoiceRecordView(voice.record.data()).WaveStart();
        const std::uint64_t from = start >= dump.origin_ ? start - dump.origin_ : held;
        voice.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(voice.frames, held > from ? held - from : 0));
        // End is the last sample of the loop, so it must lie below the frame count. A loop
        // reaching past the shortened voice is dropped whole, not shortened.
        if (voice.loop && voice.loop->End >= voice.frames) voice.loop.reset();
    }
    return dump;
}

// Turns a wave address into a byte offset, two bytes a word, counted from origin_. The file is
// opened anew on each call, so no handle is kept between calls, and a file gone since Read throws
// from InputFile.
std::vector<std::uint8_t> DumpVoices::Words(std::uint64_t from, std::uint64_t count) const {
    std::vector<std::uint8_t> bytes(2 * count, 0);
    if (from < origin_) return bytes;
    InputFile file(file_);
    // The count returned is not needed: where the file ends early, the rest of the buffer keeps
    // its zeros.
    file.ReadAt(waveOffset_ + 2 * (from - origin_), bytes.data(), bytes.size());
    return bytes;
}

// The result is one block with the voice record and the file header in it, followed by the wave
// blocks. An index out of range throws std::out_of_range through at().
std::vector<std::uint8_t> DumpVoices::VoiceFile(int index) const {
    const DumpVoice& voice = voices_.at(static_cast<std::size_t>(index));
    const fz::VoiceRecordView view(voice.record.data());
    const std::uint64_t blocks = BlocksFor(voice.frames);
    std::vector<std::uint8_t> file(fz::kBlockSize, 0);
    std::memcpy(file.data(), voice.record.data(), fz::kVoiceRecordSize);
    // The wave data starts right after the first block here, so the copied record's addresses must
    // count from 0. The voice kept in voices_ is not changed and still gives the dump address to
    // read from below.
    fz::RelocateTo(fz::VoiceRecord(file.data()), 0);
    fz::DumpFileHeader header;
    header.dumpType = fz::kDumpVoice;
    header.voiceCount = 1;
    header.waveSize = static_cast<std::uint16_t>(blocks);
    // The dump size counts the record's block as well, the wave size above only the sample blocks:
    // 3 wave blocks make a dump size of 4.
    header.dumpSize = static_cast<std::int16_t>(blocks + 1);
    fz::WriteFileHeader(file.data() + fz::kFileHeaderOffset, header);
    const std::vector<std::uint8_t> words = Words(view.WaveStart(), blocks * kBlockWords);
    file.insert(file.end(), words.begin(), words.end());
    return file;
}

// Takes exactly the voice's frames, not whole blocks as VoiceFile does, so nothing after its end
// is heard.
TAudioInfo DumpVoices::VoiceSound(int index, std::vector<std::uint8_t>& samples) const {
    const DumpVoice& voice = voices_.at(static_cast<std::size_t>(index));
    const fz::VoiceRecordView view(voice.record.data());
    samples = Words(view.WaveStart(), voice.frames);
    TAudioInfo info;
    info.FormatTag = 1;
    info.Channels = 1;
    info.SampleRate = voice.sampleRate;
    info.BitsPerSample = 16;
    info.SampleCount = static_cast<std::int32_t>(voice.frames);
    info.FileName = file_;
    info.FormatName = kFZVoiceFormatName;
    info.Loop = voice.loop;
    // Only 0 to 127 are MIDI notes; a larger centre key is passed on as -1.
    info.UnityNote = view.KeyCentre() <= 127 ? view.KeyCentre() : -1;
    return info;
}

HandlerResult DumpVoices::SaveVoice(const TFormatTable& formats, int index, const std::string& target,
                                    Host& host) const {
    // The voice file carries the whole voice record, while the way through VoiceSound keeps only
    // what TAudioInfo and the samples can hold.
    if (FileExtension(target) == "FZV") {
        const std::vector<std::uint8_t> bytes = VoiceFile(index);
        OutputFile out(target);
        // OutputFile writes beside the target and Commit puts the result in place, so a failure in
        // one of the three steps leaves an existing target as it was.
        if (!out.IsOpen() || !out.Write(bytes.data(), bytes.size()) || !out.Commit())
            return HandlerResult::Failed(FileErrorText("Could not write file", target, out.ErrorCode()));
        return HandlerResult::Done();
    }
    std::vector<std::uint8_t> samples;
    const TAudioInfo info = VoiceSound(index, samples);
    // The source is given a pointer into samples, so samples must stay alive and unresized until
    // SaveSoundFile returns.
    MemorySource source(samples.data(), info);
    return SaveSoundFile(formats, target, info, source, host);
}

// Works in two passes: the first checks each file, gives it a place in the wave area and moves its
// record there; the second, once the total size and so the layout are known, fills the image.
// Voice order follows voiceFiles.
std::vector<std::uint8_t> BuildBankDump(const std::vector<std::vector<std::uint8_t>>& voiceFiles,
                                        const BankBuild& build) {
    const int count = static_cast<int>(voiceFiles.size());
    if (count == 0) throw DumpError("A bank needs at least one voice.");
    if (count > fz::kMaxVoices)
        throw DumpError("A bank holds at most 64 voices; " + std::to_string(count) + " were given.");

    // Each voice's wave blocks as they are, one after the other.
    struct Placed {
        // A copy, because relocation rewrites its addresses and the caller's bytes are const.
        std::array<std::uint8_t, fz::kVoiceRecordSize> record;
        // Counted in blocks from the start of the wave area, not of the dump.
        std::uint64_t firstBlock;
        std::uint64_t blocks;
        std::size_t source;
    };
    std::vector<Placed> placed;
    std::uint64_t waveBlocks = 0;
    for (std::size_t i = 0; i < voiceFiles.size(); ++i) {
        const std::vector<std::uint8_t>& file = voiceFiles[i];
        // The length test must come first, as parsing reads up to kFileHeaderEnd.
        const std::optional<fz::DumpFileHeader> header =
            file.size() >= fz::kFileHeaderEnd ? fz::ParseFileHeader(file.data() + fz::kFileHeaderOffset) : std::nullopt;
        if (!header || header->dumpType != fz::kDumpVoice || header->voiceCount != 1)
            throw DumpError("Voice " + std::to_string(i + 1) + " is no FZ voice file.");
        Placed p{};
        std::memcpy(p.record.data(), file.data(), fz::kVoiceRecordSize);
        const fz::VoiceRecord voice(p.record.data());
        // Addresses past the file's own blocks are the FZ's; the file starts at wavst then.
        const std::uint64_t origin = voice.WaveEnd() > header->waveSize * kBlockWords ? voice.WaveStart() : 0;
        p.firstBlock = waveBlocks;
        p.source = i;
        // The shift is signed since an address may move down. With 512-word blocks, a 2-block
        // voice at 5000 to 5900 exceeds its 1024 words, so origin is 5000; placed at block 3 it
        // shifts by 1536 - 5000 = -3464 and lands at 1536 to 2436.
        fz::Relocate(voice, static_cast<std::int64_t>(p.firstBlock * kBlockWords) - static_cast<std::int64_t>(origin));
        p.blocks = header->waveSize;
        waveBlocks += p.blocks;
        placed.push_back(p);
    }
    // An empty text from DumpTooLargeText means the wave area fits.
    if (build.memorySamples != 0) {
        const std::string refusal = DumpTooLargeText(waveBlocks, build.memorySamples);
        if (!refusal.empty()) throw DumpError(refusal);
    }
    const std::uint8_t type = build.fullDump ? fz::kDumpFull : fz::kDumpBank;
    const fz::DumpLayout layout = fz::LayoutOf(type, 1, count, static_cast<int>(waveBlocks));
    // Checked before the image is allocated and before the sizes are narrowed to the header's
    // 16-bit fields.
    if (layout.Blocks() > fz::kMaxDumpSize) throw DumpError("The bank is too large for a dump file.");

    // Starts as zeros, so fields not set below read 0 and wave data missing from a voice file is
    // silence.
    std::vector<std::uint8_t> dump(static_cast<std::size_t>(layout.Blocks()) * fz::kBlockSize, 0);
    fz::BankRecord bank(dump.data() + layout.BankOffset(0));
    bank.SetAreaCount(static_cast<std::uint16_t>(count));
    bank.SetName(build.name);

    // Key ranges: one key each from C2 upward, or ranges split halfway between the centre
    // keys of the voices in key order, the outermost reaching the ends of the MIDI range.
    std::vector<int> lows(static_cast<std::size_t>(count));
    std::vector<int> highs(static_cast<std::size_t>(count));
    std::vector<int> centres(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const fz::VoiceRecordView voice(placed[static_cast<std::size_t>(i)].record.data());
        // With at most 64 voices the spread keys run from 36 to 99. In that mode low, high and
        // centre stay equal; with unityKeys the ranges are widened below.
        centres[static_cast<std::size_t>(i)] = build.unityKeys ? std::min<int>(voice.KeyCentre(), 127) : std::min(kLowestFzKey + i, 127);
        lows[static_cast<std::size_t>(i)] = highs[static_cast<std::size_t>(i)] = centres[static_cast<std::size_t>(i)];
    }
    if (build.unityKeys) {
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return centres[static_cast<std::size_t>(a)] < centres[static_cast<std::size_t>(b)]; });
        // Voices on the same centre key share its range and sound together.
        std::vector<int> keys;
        // Collects the distinct centre keys in ascending order, which the binary search below
        // needs.
        for (int i : order)
            if (keys.empty() || keys.back() != centres[static_cast<std::size_t>(i)]) keys.push_back(centres[static_cast<std::size_t>(i)]);
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), centres[static_cast<std::size_t>(i)]) - keys.begin());
            // Centres 48, 60, 60 and 72 give keys 48, 60 and 72 and the ranges 0-54, 55-66 and
            // 67-127, both voices on 60 getting 55-66. Rounding down for the high end and adding 1
            // for the low end leaves no gap or overlap, even between adjacent keys.
            lows[static_cast<std::size_t>(i)] = at == 0 ? 0 : (keys[at - 1] + keys[at]) / 2 + 1;
            highs[static_cast<std::size_t>(i)] = at + 1 == keys.size() ? 127 : (keys[at] + keys[at + 1]) / 2;
        }
    }
    for (int i = 0; i < count; ++i) {
        const auto u = static_cast<std::size_t>(i);
        bank.SetKeyLow(i, static_cast<std::uint8_t>(lows[u]));
        bank.SetKeyHigh(i, static_cast<std::uint8_t>(highs[u]));
        bank.SetKeyCentre(i, static_cast<std::uint8_t>(centres[u]));
        // Velocity 1 to 127 covers every MIDI note-on, velocity 0 being a note-off.
        bank.SetVelocityLow(i, 1);
        bank.SetVelocityHigh(i, 127);
        bank.SetChannel(i, 0);
        bank.SetGenerators(i, fz::kAllGenerators);
        bank.SetLevel(i, 0);
        // Area and voice numbers run in step, so each voice is played by exactly one area.
        bank.SetVoice(i, static_cast<std::uint16_t>(i));
        std::memcpy(dump.data() + layout.VoiceOffset(i), placed[u].record.data(), fz::kVoiceRecordSize);
        const std::vector<std::uint8_t>& file = voiceFiles[placed[u].source];
        // Copies no more than the file holds after its first block. A header naming 3 blocks in a
        // file with 2 gives 2 copied blocks, and the third stays zero.
        const std::size_t bytes = std::min<std::size_t>(placed[u].blocks * fz::kBlockSize,
                                                        file.size() > fz::kBlockSize ? file.size() - fz::kBlockSize : 0);
        // Uses the same firstBlock as the record's relocation; the two must agree or the voice
        // plays another's samples.
        std::memcpy(dump.data() + layout.WaveOffset() + placed[u].firstBlock * fz::kBlockSize,
                    file.data() + fz::kBlockSize, bytes);
    }
    if (build.fullDump) dump[fz::kEffectRecordOffset] = kDefaultBendDepth;

    fz::DumpFileHeader header;
    header.dumpType = type;
    header.bankCount = 1;
    header.voiceCount = static_cast<std::uint8_t>(count);
    header.dumpSize = static_cast<std::int16_t>(layout.Blocks());
    header.waveSize = static_cast<std::uint16_t>(waveBlocks);
    fz::WriteFileHeader(dump.data() + fz::kFileHeaderOffset, header);
    return dump;
}

// The 1-based number in front keeps voices with equal names apart. Index 0 named "BASS 1" gives
// "01_BASS_1.wav", index 11 without a name "12.wav".
std::string SfzSampleName(const DumpVoices& dump, int index) {
    std::string name = dump.Voices().at(static_cast<std::size_t>(index)).name;
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) c = '_';
    const std::string number = std::to_string(index + 1);
    return (number.size() < 2 ? "0" : "") + number + (name.empty() ? "" : "_" + name) + ".wav";
}

// sampleNames is indexed by voice number, not by area, so it needs an entry for each voice the
// bank uses; a shorter list throws std::out_of_range. Pitch offsets are rounded to the nearest
// cent on either side of zero: 64 gives (6400 + 128) / 256 = 25, and -64 gives -25.
std::string SfzInstrument(const DumpVoices& dump, int bank, const std::vector<std::string>& sampleNames) {
    const DumpBank& b = dump.Banks().at(static_cast<std::size_t>(bank));
    std::ostringstream text;
    text << "// " << (b.name.empty() ? "Bank " + std::to_string(bank + 1) : b.name) << "\n";
    for (const DumpArea& area : b.areas) {
        const DumpVoice& voice = dump.Voices().at(static_cast<std::size_t>(area.voice));
        // A velocity of 0 in the record is written as 1, the lowest a note-on can have.
        text << "<region> sample=" << sampleNames.at(static_cast<std::size_t>(area.voice)) << "\n"
             << "lokey=" << area.lowKey << " hikey=" << area.highKey << " pitch_keycenter=" << area.centre
             << "\nlovel=" << std::max(area.lowVelocity, 1) << " hivel=" << std::clamp(area.highVelocity, 1, 127) << "\n";
        // The voice's pitch offset, in 1/256 semitone, as cents.
        if (const int dcp = fz::VoiceRecordView(voice.record.data()).PitchOffset(); dcp != 0)
            text << "tune=" << (dcp * 100 + (dcp < 0 ? -128 : 128)) / 256 << "\n";
        // Read has dropped loops that end beyond the voice's frames, so loop_end names a sample
        // the voice has.
        if (voice.loop)
            text << "loop_mode=loop_continuous loop_start=" << voice.loop->Start << " loop_end=" << voice.loop->End << "\n";
        else
            text << "loop_mode=no_loop\n";
    }
    return text.str();
}

} // namespace morvadel
