/*
 * Carries a sustain loop and a unity note between TAudioInfo and three carriers: a WAV smpl chunk,
 * AIFF INST and MARK chunks, and an FZ voice record. The file readers walk the chunk headers, pick
 * out the fields and pass the loop through Fitting, which measures it against the frames that info
 * already holds, so Channels and SampleCount must be set before a reader runs. A loop's End is its
 * last frame, not the one after it, and an UnityNote below 0 stands for no note.
 */
#include "audio/SoundMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace morvadel {

namespace {

constexpr std::size_t kSmplFields = 36;   // the smpl chunk's body before its loops
constexpr std::size_t kSmplLoopSize = 24;
constexpr std::int32_t kDefaultUnityNote = 60;

std::uint64_t Frames(const TAudioInfo& info) {
    return info.Channels > 0 ? static_cast<std::uint64_t>(std::max(info.SampleCount, 0)) /
                                   static_cast<std::uint64_t>(info.Channels)
                             : 0;
}

// A loop is kept only where it lies inside the sound and spans at least one step.
std::optional<TSampleLoop> Fitting(std::uint64_t start, std::uint64_t end, std::uint64_t frames) {
    // End is inclusive, so end == frames is already outside: in a sound of 100 frames the longest
    // loop is 0..99. An empty sound refuses every loop.
    if (start >= end || end >= frames) return std::nullopt;
    return TSampleLoop{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// Calls visit(tag, bodyOffset, bodySize) for each chunk of a RIFF or IFF file from
// offset 12, as long as the chunk headers lie inside the file.
template <typename Visit>
void WalkChunks(InputFile& file, bool bigEndian, Visit visit) {
    // The sum is 64-bit, so a claimed size near 4 GB moves at past the end of the file instead of
    // wrapping back into it.
    std::uint64_t at = 12;
    for (int guard = 0; guard < 4096 && at + 8 <= file.Size(); ++guard) {
        std::uint8_t head[8];
        if (file.ReadAt(at, head, sizeof head) < sizeof head) return;
        const std::uint64_t size = bigEndian ? ReadBE32(head + 4) : ReadLE32(head + 4);
        visit(std::string(reinterpret_cast<const char*>(head), 4), at + 8, size);
        // Chunks start at even offsets, but the size field leaves out the pad byte: a body of 7
        // bytes moves at by 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
}

// The limit bounds the allocation whatever size the chunk claims, and the result shrinks to the
// bytes really read, so callers must check its length before they index it.
std::vector<std::uint8_t> ReadBody(InputFile& file, std::uint64_t offset, std::uint64_t size,
                                   std::uint64_t limit) {
    std::vector<std::uint8_t> body(static_cast<std::size_t>(std::min(size, limit)));
    body.resize(file.ReadAt(offset, body.data(), body.size()));
    return body;
}

} // namespace

void ReadWaveMarks(InputFile& file, TAudioInfo& info) {
    WalkChunks(file, false, [&](const std::string& tag, std::uint64_t offset, std::uint64_t size) {
        if (tag != "smpl" || size < kSmplFields) return;
        const std::vector<std::uint8_t> body = ReadBody(file, offset, size, kSmplFields + kSmplLoopSize);
        if (body.size() < kSmplFields) return;
        const std::uint32_t note = ReadLE32(body.data() + 12);
        if (note <= 127) info.UnityNote = static_cast<std::int32_t>(note);
        const std::uint32_t loops = ReadLE32(body.data() + 28);
        // A chunk with a note but no complete loop record still gives its note, which was stored
        // above.
        if (loops == 0 || body.size() < kSmplFields + kSmplLoopSize) return;
        const std::uint8_t* loop = body.data() + kSmplFields;
        // The loop record's identifier and type come first and are not looked at, so a loop of any
        // type is taken by its start and end. One that does not fit clears info.Loop.
        info.Loop = Fitting(ReadLE32(loop + 8), ReadLE32(loop + 12), Frames(info));
    });
}

// INST names its loop by marker numbers and may stand before or after MARK, so the walk only
// collects both, and they are joined once it has ended.
void ReadAiffMarks(InputFile& file, TAudioInfo& info) {
    std::vector<std::uint8_t> inst;
    std::map<std::uint16_t, std::uint32_t> markers;
    WalkChunks(file, true, [&](const std::string& tag, std::uint64_t offset, std::uint64_t size) {
        if (tag == "INST" && size >= 20) inst = ReadBody(file, offset, size, 20);
        if (tag != "MARK" || size < 2) return;
        const std::vector<std::uint8_t> body = ReadBody(file, offset, size, 1 << 16);
        const std::size_t count = body.size() >= 2 ? ReadBE16(body.data()) : 0;
        std::size_t at = 2;
        // A marker needs 7 bytes here: number, position and the length byte of its name. The test
        // on at also ends the loop when count promises more markers than the body holds.
        for (std::size_t i = 0; i < count && at + 7 <= body.size(); ++i) {
            markers[ReadBE16(body.data() + at)] = ReadBE32(body.data() + at + 2);
            // The length byte counts towards the padding: a name of 4 letters gives 5 + 1 pad, one
            // of 5 letters gives 6, and both move at by 12.
            const std::size_t name = 1u + body[at + 6];   // a counted text padded to even length
            at += 6 + name + (name & 1);
        }
    });
    if (inst.size() < 20) return;
    if (inst[0] <= 127) info.UnityNote = inst[0];
    // The sustain loop: play mode, then the markers at its start and end. A marker sits
    // between frames, so the loop's last frame is the one before its end marker.
    const std::uint16_t mode = ReadBE16(inst.data() + 8);
    const auto begin = markers.find(ReadBE16(inst.data() + 10));
    const auto end = markers.find(ReadBE16(inst.data() + 12));
    // Modes 1 and 2 are forward and ping-pong; both become the same plain loop. Markers at 100 and
    // 200 give 100..199. An end marker at 0 is refused first, as 0 - 1 would wrap to the largest
    // unsigned value.
    if ((mode == 1 || mode == 2) && begin != markers.end() && end != markers.end() && end->second > 0)
        info.Loop = Fitting(begin->second, end->second - 1u, Frames(info));
}

void ReadSoundMarks(const std::string& fileName, TAudioInfo& info) {
    InputFile file(fileName);
    std::uint8_t head[12];
    if (file.ReadAt(0, head, sizeof head) < sizeof head) return;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) ReadWaveMarks(file, info);
    if (std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        ReadAiffMarks(file, info);
}

std::vector<std::uint8_t> WaveSmplChunk(const TAudioInfo& info) {
    if (!info.Loop && info.UnityNote < 0) return {};
    const std::size_t loops = info.Loop ? 1 : 0;
    // Zero filling settles the fields not written below. The chunk takes 44 bytes with a note
    // alone and 68 with a loop, and its size field, which leaves out the 8-byte header, says 36 or
    // 60.
    std::vector<std::uint8_t> chunk(8 + kSmplFields + loops * kSmplLoopSize, 0);
    std::memcpy(chunk.data(), "smpl", 4);
    WriteLE32(chunk.data() + 4, static_cast<std::uint32_t>(chunk.size() - 8));
    std::uint8_t* body = chunk.data() + 8;
    // The sample period in nanoseconds, then the note.
    if (info.SampleRate > 0)
        WriteLE32(body + 8, static_cast<std::uint32_t>(std::llround(1e9 / info.SampleRate)));
    WriteLE32(body + 12, static_cast<std::uint32_t>(info.UnityNote >= 0 ? info.UnityNote : kDefaultUnityNote));
    WriteLE32(body + 28, static_cast<std::uint32_t>(loops));
    if (info.Loop) {
        std::uint8_t* loop = body + kSmplFields;   // cue point 0, type 0 = forward, endless
        WriteLE32(loop + 8, info.Loop->Start);
        WriteLE32(loop + 12, info.Loop->End);
    }
    return chunk;
}

void PutMarks(fz::VoiceRecord voice, const TAudioInfo& info) {
    if (info.UnityNote >= 0 && info.UnityNote <= 127) voice.SetKeyCentre(static_cast<std::uint8_t>(info.UnityNote));
    if (!info.Loop) return;
    const std::uint32_t first = voice.GenStart();
    const std::uint32_t last = voice.GenEnd();
    // Loop offsets become addresses by adding wavst. The start is clamped first because it is the
    // lower bound for the end, and std::clamp needs genst not to exceed gened. With wavst and
    // genst 1000 and gened 1999, a loop 100..5000 becomes 1100..1999; one wholly outside collapses
    // to a single address and is dropped.
    const std::uint32_t start = std::clamp(voice.WaveStart() + info.Loop->Start, first, last);
    const std::uint32_t end = std::clamp(voice.WaveStart() + info.Loop->End, start, last);
    if (start >= end) return;
    voice.SetLoopStart(0, start);
    voice.SetLoopEnd(0, end);
    voice.SetSustainLoop(0);
    voice.SetEndLoop(0);
}

std::optional<TSampleLoop> SustainLoopOf(fz::VoiceRecordView voice) {
    const int k = voice.SustainLoop();
    // An index of kLoops or more selects none of the record's loops.
    if (k >= fz::kLoops) return std::nullopt;
    const std::uint32_t base = voice.WaveStart();
    const std::uint32_t start = voice.LoopStart(k);
    const std::uint32_t end = voice.LoopEnd(k);
    // With start at or above base and end above start, neither subtraction below can wrap.
    if (start < base || start >= end || end >= voice.WaveEnd()) return std::nullopt;
    return TSampleLoop{start - base, end - base};
}

void ReadMarks(fz::VoiceRecordView voice, TAudioInfo& info) {
    // Unlike the file readers, this overwrites both fields, so marks that info held before do not
    // survive.
    info.UnityNote = voice.KeyCentre() <= 127 ? voice.KeyCentre() : -1;
    info.Loop = SustainLoopOf(voice);
    if (info.Loop && info.Loop->End >= Frames(info)) info.Loop.reset();
}

std::optional<TSampleLoop> ScaledLoop(const std::optional<TSampleLoop>& loop, std::int32_t fromRate,
                                      std::int32_t toRate, std::uint64_t frames) {
    // Without usable rates the loop comes back as it is, not checked against frames.
    if (!loop || fromRate <= 0 || toRate <= 0) return loop;
    const double ratio = static_cast<double>(toRate) / fromRate;
    const std::int64_t start = std::llround(loop->Start * ratio);
    // The edge after the last frame is scaled, not the last frame itself, so the loop's length
    // follows the ratio. From 20000 to 40000 Hz, 100..199 becomes 200..399, whereas scaling 199
    // directly would give 398 and lose a frame.
    const std::int64_t end = std::min<std::int64_t>(std::llround((loop->End + 1.0) * ratio) - 1,
                                                    static_cast<std::int64_t>(frames) - 1);
    // This comes before the casts to unsigned: with no frames, end is -1 and must not turn into a
    // huge number.
    if (end <= start) return std::nullopt;
    return Fitting(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end), frames);
}

} // namespace morvadel
