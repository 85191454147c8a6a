#pragma once
// A sound's sustain loop and unity note as sound files carry them: a WAV file's smpl
// chunk, an AIFF file's INST chunk with its MARK markers, an FZ voice's record.

#include "audio/Audio.h"
#include "audio/HandlerFiles.h"
#include "fz/VoiceRecord.h"

#include <cstdint>
#include <vector>

namespace morvadel {

//! Fills info.Loop and info.UnityNote from a WAV file's smpl chunk: its first loop and
//! its MIDI unity note. Leaves them unset when the chunk is missing or does not fit the
//! sound's frames.
void ReadWaveMarks(InputFile& file, TAudioInfo& info);
//! Fills them from an AIFF file's INST chunk: its sustain loop (forward or ping-pong,
//! between two markers of the MARK chunk) and its base note.
void ReadAiffMarks(InputFile& file, TAudioInfo& info);
//! Either of the above, by the file's first bytes; nothing for any other file.
void ReadSoundMarks(const std::string& fileName, TAudioInfo& info);

//! The smpl chunk (tag, size and body) for info's loop and unity note; empty when info
//! has neither. The unity note defaults to 60, the loop type to forward.
std::vector<std::uint8_t> WaveSmplChunk(const TAudioInfo& info);

//! Puts info's loop and unity note into a voice record that FillSoundVoice made: the loop
//! becomes loop 1, the sustain loop, which keeps playing through the release; the unity
//! note becomes the centre key. Loop addresses are kept inside genst..gened.
void PutMarks(fz::VoiceRecord voice, const TAudioInfo& info);
//! The sustain loop (relative to wavst, when it spans at least one sample step) and the
//! centre key of a voice record.
void ReadMarks(fz::VoiceRecordView voice, TAudioInfo& info);
//! The sustain loop of a voice record relative to its wavst, if it has one.
std::optional<TSampleLoop> SustainLoopOf(fz::VoiceRecordView voice);

//! The loop moved to a sound resampled from one rate to another, its end inside the
//! new frame count.
std::optional<TSampleLoop> ScaledLoop(const std::optional<TSampleLoop>& loop, std::int32_t fromRate,
                                      std::int32_t toRate, std::uint64_t frames);

} // namespace morvadel
