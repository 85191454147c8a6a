// morvadel-cli disk: FZ floppy images (.img) as floppy emulators read them. Files go on
// and off an image as dump files, the same ones a MIDI transfer writes and sends.
// An image is changed only by writing a complete new one over it.

#include "audio/Sound.h"
#include "audio/SoundToVoice.h"
#include "cli/Cli.h"
#include "fz/Disk.h"
#include "fz/DiskDump.h"
#include "platform/TempDir.h"
#include "platform/WaveOut.h"
#include "transfer/DumpFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace morvadel::cli {

namespace {

namespace fs = std::filesystem;
using fz::DiskError;
using fz::DiskImage;

// Makes, lists and changes FZ floppy images. RunDisk picks the handler by the first positional
// argument and turns a DiskError that reaches it into a message and kFailed. Apart from format,
// the handlers load the image through ReadImage and work on that copy in memory; add and remove
// write it back only after every change has succeeded, so an earlier error leaves the file as it
// was. Positional 0 is the action and 1 the image, so a handler's further arguments start at 2.
constexpr const char* kDiskUsage =
    "disk format IMG [--name LABEL]\n"
    "  morvadel-cli disk list IMG\n"
    "  morvadel-cli disk add IMG FILE... [--voice-name NAME] [--resample]\n"
    "  morvadel-cli disk extract IMG N|NAME OUT\n"
    "  morvadel-cli disk remove IMG N|NAME";

// Returns the result of Usage, so that a handler can report a bad argument and leave in one
// statement. The Command built here has no function to run; it only carries the name and the text.
int DiskUsage(const std::string& problem) {
    std::cerr << "morvadel-cli disk: " << problem << "\n";
    return Usage(Command{"disk", kDiskUsage, {}, nullptr});
}

// Looks at option names only, not at their values. With no options given it is true.
bool OnlyOptions(const Args& args, std::initializer_list<const char*> allowed) {
    return std::all_of(args.options.begin(), args.options.end(), [&](const auto& option) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* name) { return option.first == name; });
    });
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a signed char holds for bytes above 0x7F;
    // hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

//! A disk name made from a file name: its first 12 characters, any outside printable
//! ASCII replaced by '_'.
fz::DiskName NameFromFile(const std::string& path) {
    // The cut counts bytes, so "My drums number 1.img" becomes "My drums num", and a character of
    // several UTF-8 bytes becomes several '_' below.
    std::string stem = fs::path(path).stem().string().substr(0, fz::kDiskNameLength);
    for (char& c : stem)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
    if (stem.empty()) stem = "NO NAME";
    // The dereference needs a name that MakeDiskName accepts. The cut, the replacement and the
    // default for an empty stem are there to ensure it, so keep all three before this line.
    return *fz::MakeDiskName(stem);
}

DiskImage ReadImage(const std::string& path) {
    std::vector<std::string> warnings;
    try {
        DiskImage image = fz::ReadDiskImage(path, &warnings);
        for (const auto& warning : warnings) std::cerr << "'" << path << "': " << warning << "\n";
        return image;
    } catch (const DiskError& e) {
        // Puts the path in front of the message and throws the same type again, so that the
        // handler in RunDisk still catches it.
        throw DiskError("'" + path + "': " + e.what());
    }
}

//! The file that N (1 to 64) or NAME stands for; throws DiskError when none or several.
const fz::DiskFile& FindFile(const DiskImage& image, const std::string& which) {
    // One or two digits are a file number, anything else a name. "7" is a number and "100" a name,
    // while a file that is itself named "12" can be reached only by its number. The limit of two
    // digits also keeps stoi within range.
    const bool number = !which.empty() && which.size() <= 2 &&
                        which.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        if (const fz::DiskFile* file = image.FileNumber(std::stoi(which))) return *file;
        throw DiskError("The disk holds no file " + which);
    }
    auto found = image.FilesNamed(which);
    if (found.empty()) throw DiskError("The disk holds no file named " + fz::PrintableName(which));
    if (found.size() > 1) {
        std::string numbers;
        // Names all the candidates, so that the user can choose: files 3 and 7 give "3, 7".
        for (const auto* file : found) numbers += (numbers.empty() ? "" : ", ") + std::to_string(file->number);
        throw DiskError("Several files are named " + fz::PrintableName(which) + " (" + numbers +
                        "); give the number of the one meant");
    }
    // The caller gets a reference to a file of the image, not a copy, so the image must outlive
    // its use.
    return *found.front();
}


int RunFormat(const Args& args) {
    if (args.positional.size() != 2) return DiskUsage("format needs IMG");
    if (!OnlyOptions(args, {"--name"})) return DiskUsage("format takes --name LABEL");
    const std::string path = args.positional[1];
    fz::DiskName label = NameFromFile(path);
    if (auto name = args.Get("--name")) {
        auto made = fz::MakeDiskName(*name);
        if (!made) return DiskUsage("--name needs 1 to 12 printable ASCII characters");
        label = *made;
    }
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone also counts as
    // existing and is not written through.
    if (fs::exists(fs::symlink_status(path, ec))) {
        std::cerr << "'" << path << "' exists already; format makes a new image only" << std::endl;
        return kFailed;
    }
    fz::WriteDiskImage(path, DiskImage::Format(label));
    return kOk;
}

int RunList(const Args& args) {
    if (args.positional.size() != 2) return DiskUsage("list needs IMG");
    if (!args.options.empty()) return DiskUsage("list takes no option");
    const DiskImage image = ReadImage(args.positional[1]);
    // The listing is built whole and written once; the stream is then tested after the flush, so
    // output that could not be written makes the command fail.
    std::string out = fz::PrintableName(image.Name()) + "\n";
    for (const fz::DiskFile& file : image.Files())
        out += std::to_string(file.number) + "\t" + fz::DiskTypeName(file.type) + "\t" + std::to_string(file.Size()) +
               "\t" + fz::PrintableName(file.Name()) + "\n";
    out += std::to_string(image.FreeBytes()) + " bytes free\n";
    std::cout << out << std::flush;
    return std::cout ? kOk : kFailed;
}

int RunAdd(const Args& args) {
    if (args.positional.size() < 3) return DiskUsage("add needs IMG and at least one FILE");
    if (!OnlyOptions(args, {"--voice-name", "--resample"})) return DiskUsage("add takes --voice-name NAME and --resample");
    const std::string path = args.positional[1];
    DiskImage image = ReadImage(path);
    const auto voiceName = args.Get("--voice-name");
    // Refuses a name of which nothing would be left to save, before any file is converted.
    if (voiceName && fz::VoiceNameToSave(*voiceName).empty()) return DiskUsage("--voice-name needs a name");
    // Sound files become voices as convert makes them, resampled to the FZ's rate when asked.
    const VoiceOptions options{.resample = args.Has("--resample")};
    // Counts sound files only when --voice-name is given, since the test below stops early without
    // it. Dump files in the list do not count, so one sound file and several dumps may share a
    // command with --voice-name.
    int soundFiles = 0;
    // The report lines are held back until the image is written, so that no file is announced as
    // added when a later one fails.
    std::vector<std::string> added;
    for (std::size_t i = 2; i < args.positional.size(); ++i) {
        const std::string& file = args.positional[i];
        try {
            // An empty result means that the file is not a dump for a disk, and it is then
            // converted as a sound file.
            std::optional<std::vector<std::uint8_t>> bytes = fz::ReadDumpFileForDisk(file);
            if (!bytes) {
                // A sound file goes on as a voice; its name is --voice-name or its file name.
                if (voiceName && ++soundFiles > 1) return DiskUsage("--voice-name names one sound file");
                CliHost host;
                // Answers in advance the question for the voice name, as there is no box to ask it
                // in.
                host.inputAnswer = voiceName.value_or(fs::path(file).stem().string());
                bytes.emplace();
                const HandlerResult voice =
                    SoundToVoiceDump(SoundFormats(), file, PrivateTempDir(), host, options, *bytes);
                // Thrown as a DiskError so that a failed conversion takes the same way out as a
                // failed Add: the handler below names the file and the image stays unwritten.
                if (!voice) throw DiskError(voice.message);
            }
            fz::DiskContent content = fz::DumpFileToDiskContent(*bytes, fs::path(file).stem().string());
            // Add changes the image in memory, so each file is placed on a disk that already holds
            // the ones before it.
            const fz::DiskFile& put = image.Add(content.name, content.type, content.counts, content.blocks);
            added.push_back("'" + file + "' is file " + std::to_string(put.number) + ", " + fz::DiskTypeName(put.type) +
                            " " + fz::PrintableName(put.Name()));
        } catch (const DiskError& e) {
            std::cerr << "Cannot add '" << file << "' to '" << path << "': " << e.what() << "\n"
                      << "'" << path << "' is left as it was" << std::endl;
            return kFailed;
        }
    }
    // The single write for all the files: either all of them go on or none does.
    fz::WriteDiskImage(path, image);
    for (const auto& line : added) std::cerr << line << "\n";
    return kOk;
}

int RunExtract(const Args& args) {
    if (args.positional.size() != 4) return DiskUsage("extract needs IMG, N or NAME, and OUT");
    if (!args.options.empty()) return DiskUsage("extract takes no option");
    const DiskImage image = ReadImage(args.positional[1]);
    const fz::DiskFile& file = FindFile(image, args.positional[2]);
    const std::string out = args.positional[3];
    const std::string extension = Lower(fs::path(out).extension().string());
    const std::vector<std::uint8_t> dump = fz::DiskFileToDumpFile(image, file);
    const std::string dumpExtension = DumpExtensionFor(file.type);
    // These extensions ask for the dump itself, and the extension must match the file's type: a
    // voice asked for as .fzf is refused. Any other extension asks for a sound file, which only a
    // voice can become.
    if (extension == ".fzf" || extension == ".fzv" || extension == ".fzb" || extension == ".fze") {
        if (extension != dumpExtension) {
            std::cerr << "File " << file.number << " is a " << fz::DiskTypeName(file.type) << " dump: its dump file is "
                      << dumpExtension << ", not " << extension << std::endl;
            return kFailed;
        }
        // The image still holds the file: no need to wait for the disk.
        fz::ReplaceFile(out, dump, false);
        return kOk;
    }
    if (file.type != fz::kDumpVoice) {
        std::cerr << "File " << file.number << " is a " << fz::DiskTypeName(file.type)
                  << " dump: only a voice can be saved as a sound file; its dump file is " << dumpExtension << std::endl;
        return kFailed;
    }
    // A voice as a sound file: through a temporary voice file, as Convert would do it.
    const std::string tempDir = PrivateTempDir();
    if (tempDir.empty()) throw DiskError("The temporary folder cannot be used");
    // Declared before sound, so it is destroyed after it, and the path stays valid through both
    // the load and the save.
    TemporaryVoiceFile voice(tempDir);
    fz::ReplaceFile(voice.Path(), dump, false);
    CliHost host;
    // TSound's constructor takes a wave output system; nothing is played here, so it gets one
    // without devices.
    NoWaveOutSystem noWaveOut;
    TSound sound(noWaveOut, host, SoundFormats());
    const HandlerResult loaded = sound.LoadFromFile(voice.Path());
    if (!loaded) {
        host.ShowMessage(loaded.Text(kCouldNotLoadText));
        return kFailed;
    }
    const HandlerResult saved = sound.SaveToFile(out);
    // Unloads before the result is looked at, so that success and failure both pass through it.
    sound.Unload();
    if (!saved) {
        host.ShowMessage(saved.Text(kCouldNotSaveText));
        return kFailed;
    }
    return kOk;
}

int RunRemove(const Args& args) {
    if (args.positional.size() != 3) return DiskUsage("remove needs IMG, and N or NAME");
    if (!args.options.empty()) return DiskUsage("remove takes no option");
    const std::string path = args.positional[1];
    DiskImage image = ReadImage(path);
    const fz::DiskFile& file = FindFile(image, args.positional[2]);
    // The number is copied first, because file refers into the image that Remove is about to
    // change.
    const int number = file.number;
    image.Remove(number);
    fz::WriteDiskImage(path, image);
    return kOk;
}

int RunDisk(const Args& args) {
    // Without an action the string is empty, matches no handler and ends in the usage text at the
    // bottom.
    const std::string action = args.positional.empty() ? "" : args.positional.front();
    try {
        if (action == "format") return RunFormat(args);
        if (action == "list") return RunList(args);
        if (action == "add") return RunAdd(args);
        if (action == "extract") return RunExtract(args);
        if (action == "remove") return RunRemove(args);
    } catch (const DiskError& e) {
        std::cerr << e.what() << std::endl;
        return kFailed;
    }
    return DiskUsage(action.empty() ? "what to do is missing" : "unknown action " + action);
}

} // namespace

MORVADEL_CLI_COMMAND("disk", kDiskUsage, {"--resample"}, &RunDisk);

} // namespace morvadel::cli
