#pragma once
// Every sound file format that libsndfile reads and the program has no handler of its
// own for (FLAC, Ogg Vorbis and Opus, CAF, W64, MP3 where the library has it, and
// more): the last loader of the table, so files of unknown extension reach it last.

#include "audio/Audio.h"

namespace morvadel {

//! Reads the header through libsndfile: the record, and a source that decodes the
//! samples a slice at a time into the buffer layout. 16-bit and narrower codings load as
//! 16-bit (8-bit PCM as 8-bit), 24- and 32-bit PCM keep their width, floats and the
//! lossy codings load as 32-bit floats, doubles as 64-bit. WAV and AIFF files are left
//! to their own loaders: declined here.
HandlerResult OpenSndFile(const std::string& fileName, TAudioInfo& info, std::unique_ptr<SampleSource>& samples);
HandlerResult LoadSndFile(const std::string& fileName, TAudioInfo& info, SampleBuffer& buffer);
//! Loads and lists .flac, .ogg, .oga, .opus, .caf, .w64 and .mp3; saves and associates nothing.
TFileFormat SndFileFormat();

} // namespace morvadel
