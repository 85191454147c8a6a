#pragma once
// The audio record, the sample buffer, what a format handler reports, and the table
// of file formats through which the sound component and the front ends reach every
// format. The table is built once, in a fixed order, and handed to whoever needs it.

#include "platform/Host.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvadel {

//! A sustain loop in frames from the first sample: Start its first frame, End its last.
struct TSampleLoop {
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    bool operator==(const TSampleLoop&) const = default;
};

//! Describes one sound in memory.
struct TAudioInfo {
    std::int32_t FormatTag = 0;      // WAVE format tag; 1 = PCM
    std::int32_t Channels = 0;
    std::int32_t SampleRate = 0;
    std::int32_t BitsPerSample = 0;  // 8 (unsigned, 128 = silence) or 16 (signed LE)
    std::int32_t DataOffset = 0;     // where the samples began in the source file
    std::int32_t SampleCount = 0;    // samples over all channels: frames x Channels
    std::string FileName;
    std::string FormatName;
    // Where the file says so (WAV smpl, AIFF INST and MARK, an FZ voice's record).
    std::optional<TSampleLoop> Loop = std::nullopt;   // the sustain loop
    std::int32_t UnityNote = -1;       // the MIDI note the sound plays at its own pitch
};

//! Bytes of sample data the record describes: SampleCount x (BitsPerSample div 8).
inline std::int64_t DataSize(const TAudioInfo& info) {
    return static_cast<std::int64_t>(info.SampleCount) * (info.BitsPerSample / 8);
}

//! One block of interleaved samples in the layout of a PCM WAVE data chunk. Every
//! block comes from malloc, so handlers, converters and the sound component can
//! release each other's blocks.
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using SampleBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

//! A zero-filled block of size bytes (at least 1), or null when memory is short.
inline SampleBuffer AllocateSamples(std::size_t size) {
    return SampleBuffer(static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1)));
}

//! What a loader or saver made of a file: done; declined (not a file it takes, so the
//! next loader may try); or failed, with the text the front end shows for it.
struct HandlerResult {
    enum class Outcome { kDone, kDeclined, kFailed };
    Outcome outcome = Outcome::kDeclined;
    std::string message;   // set when failed; when done, a note or empty

    static HandlerResult Done() { return {Outcome::kDone, {}}; }
    //! Done, with a note the front end passes on (samples a saver had to clip).
    static HandlerResult Done(std::string note) { return {Outcome::kDone, std::move(note)}; }
    static HandlerResult Declined() { return {Outcome::kDeclined, {}}; }
    static HandlerResult Failed(std::string text) { return {Outcome::kFailed, std::move(text)}; }

    bool IsDone() const { return outcome == Outcome::kDone; }
    bool IsDeclined() const { return outcome == Outcome::kDeclined; }
    bool IsFailed() const { return outcome == Outcome::kFailed; }
    explicit operator bool() const { return IsDone(); }
    //! What to show for a result that is not done: the failure's text, or whenDeclined.
    std::string Text(const std::string& whenDeclined) const { return IsFailed() ? message : whenDeclined; }
};

//! Decides from the content whether the file is its format; when done it has filled all
//! of info and buffer. Otherwise it leaves no block behind.
using LoadProc = HandlerResult (*)(const std::string& fileName, TAudioInfo& info,
                                   SampleBuffer& buffer);
class SampleSource;

//! Reads a file's header only: when done it has filled all of info, the sample count
//! included, and samples holds a source of the samples in the buffer layout.
using OpenProc = HandlerResult (*)(const std::string& fileName, TAudioInfo& info,
                                   std::unique_ptr<SampleSource>& samples);
//! Writes the sound to fileName, pulling its samples from samples slice by slice; never
//! changes info. The host answers the questions a format asks (the FZ voice name).
using SaveProc = HandlerResult (*)(const std::string& fileName, const TAudioInfo& info,
                                   SampleSource& samples, Host& host);

//! One entry of the load table: one extension of a format and its loader.
struct TSoundFormats {
    std::string Extension;     // upper-cased, without the dot; may hold "?"
    std::string Description;
    LoadProc Handler = nullptr;
    OpenProc Opener = nullptr;   // the same format's header-only open
};

//! One entry of the save table.
struct TSoundSaveFormats {
    std::string Extension;
    std::string Description;
    SaveProc Handler = nullptr;
};

using TAudioFormats = std::vector<TSoundFormats>;
using TAudioSaveFormats = std::vector<TSoundSaveFormats>;

//! One verb that associating a format registers for one extension.
struct TAssocVerb {
    std::string Extension;     // lower-case, without the dot
    std::string Verb;          // "Play", "Convert", "Send to FZ": also the shell's label
    std::string Parameters;    // the switch the program is started with, "/P"
    bool IsDefault = false;
    std::string Description;   // the file type's description written with it
};

//! How the desktop associates a format's files with the program: one row of the
//! associate-files dialog. A format without one has an empty Name.
struct TAssocGroup {
    std::string Name;                         // the box's name and the CLI's group, "FZV"
    std::string Caption;                      // the box's caption
    std::string FileType;                     // "Morvadelfzvfile"
    std::vector<TAssocVerb> Registrations;    // in the order they are made
    std::vector<std::string> RemovedExtensions;   // in the order they are removed
    std::string MimeType;                     // what the desktop calls the type
    bool SystemMimeType = false;              // the system's MIME database has it
    int Order = 0;                            // its place in the order OK handles the rows
    int Line = 0;                             // its line in the dialog, from the top
};

//! The verbs of a sound format's first extension: Play (the default), Convert, Send to FZ.
std::vector<TAssocVerb> SoundVerbs(const std::string& extension, const std::string& description);
//! Play as the one verb, and the default, of a further extension of a sound format.
TAssocVerb PlayVerb(const std::string& extension, const std::string& description);
//! Send to FZ as the one verb, and the default, of a dump file's extension.
TAssocVerb SendVerb(const std::string& extension, const std::string& description);
//! The group's part of the associations list: ".ext" for each extension it registers.
std::string GroupText(const TAssocGroup& group);

//! One file format: everything the program knows of it, in one description.
struct TFileFormat {
    std::string Description;                  // the open dialog's name for it
    std::vector<std::string> LoadExtensions;  // the load table's entries, in order
    OpenProc Opener = nullptr;                // its header, and a source of its samples
    LoadProc Loader = nullptr;                // the whole sound: the opener's samples in one block
    std::string SaveDescription;              // the save dialog's name for it
    std::vector<std::string> SaveExtensions;  // the save table's entries, in order
    SaveProc Saver = nullptr;
    //! The file list's patterns for it ("?" any one character); matching files are
    //! played and converted from the browser when it is playable, and are sent to the FZ
    //! as they are when it is transfer-only.
    std::vector<std::string> ListPatterns;
    bool TransferOnly = false;                // a dump file: MIDI transfers only
    TAssocGroup Association;
};

//! One entry of a file dialog's filter: its text and its patterns ("*.AIF").
struct TFileFilter {
    std::string Description;
    std::vector<std::string> Patterns;
    bool operator==(const TFileFilter&) const = default;
};

//! The file formats in a fixed order, which is the order in which loaders are tried and
//! dialog filters listed. Filled once, then only read.
class TFormatTable {
public:
    //! Appends a format; its extensions are stored upper-cased.
    void Add(TFileFormat format);
    //! Appends a format of one load extension.
    void RegisterLoadFormat(const std::string& extension, const std::string& description,
                            LoadProc handler);
    //! Appends a format of one save extension.
    void RegisterSaveFormat(const std::string& extension, const std::string& description,
                            SaveProc handler);

    const std::vector<TFileFormat>& Formats() const { return formats_; }
    //! One entry per load extension of every format, in order (0-based indices).
    const TAudioFormats& LoadFormats() const { return load_; }
    const TAudioSaveFormats& SaveFormats() const { return save_; }

    //! Index of the first entry whose extension equals the upper-cased argument, or -1.
    //! "?" is an ordinary character here: "a01" finds nothing, "a0?" the "A0?" entry.
    int FindLoadFormat(const std::string& extension) const;
    int FindSaveFormat(const std::string& extension) const;
    //! The lower-case extension of save entry index, or empty.
    std::string SaveExtension(int index) const;

    //! The open dialog's filters: "All files" with every load pattern, then one per entry.
    std::vector<TFileFilter> LoadFilters() const;
    //! The save dialog's filters, one per save entry; filter n is save entry n - 1.
    std::vector<TFileFilter> SaveFilters() const;

    //! The file list's mask: the formats' list patterns as "*.EXT", joined by ";", less
    //! those that a wider pattern covers.
    std::string FileMask() const;
    //! True when the file's extension matches a list pattern of a playable format.
    bool IsPlayable(const std::string& fileName) const;
    //! True when the file's extension matches a list pattern of a transfer-only format.
    bool IsTransferOnly(const std::string& fileName) const;
    //! The formats that have an association row, in the order OK handles them.
    std::vector<const TFileFormat*> AssociatedFormats() const;

private:
    const TFileFormat* ListedFormat(const std::string& fileName) const;

    std::vector<TFileFormat> formats_;
    TAudioFormats load_;
    TAudioSaveFormats save_;
};

//! The upper-cased extension of fileName without the dot; empty when it has none.
std::string FileExtension(const std::string& fileName);

//! The program's formats: AIFF, FZ voice, TX16W, WAV, then the FZ's dump files. Built on
//! first use; every front end hands this one table on.
const TFormatTable& SoundFormats();

} // namespace morvadel
