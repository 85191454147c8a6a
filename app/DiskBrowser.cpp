/*
 * Unpacks a disk image into a folder of its own and keeps three things in step: the image in
 * memory, the entries and the written files. WriteFiles rebuilds the entries and files from the
 * image in memory, and Reread calls it only when the bytes on disk differ. Remove edits a freshly
 * read copy, writes it out and lets Reread bring the rest up to date. CopyToDiskImage works on an
 * image path alone, without a browser object.
 */
#include "app/DiskBrowser.h"

#include "audio/SoundToVoice.h"
#include "fz/DiskDump.h"
#include "transfer/DumpFile.h"

#include <filesystem>
#include <random>

namespace morvadel {

namespace {

namespace fs = std::filesystem;
using fz::DiskError;

//! A new folder inside root that nothing held before.
std::string NewFolder(const std::string& root) {
    if (root.empty()) throw DiskError("The temporary folder cannot be used");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = root + "disk-" + std::to_string(random()) + "-" + std::to_string(random());
        std::error_code ec;
        // create_directory returns false without an error when the name already exists; that case
        // goes round again with new random numbers, while a real error ends the search.
        if (fs::create_directory(folder, ec)) return folder + "/";
        if (ec) throw DiskError("Cannot make a folder in the temporary folder: " + ec.message());
    }
    throw DiskError("Cannot make a folder in the temporary folder");
}

//! A file name for a disk file's name: printable, no separator, not hidden; its number
//! when the name is blank.
std::string FileNameFor(const fz::DiskFile& file) {
    // For example, "A/B" becomes "A_B", ".X" becomes "_X", and an empty name of file 5 becomes
    // "File 5". The empty case comes before front(), which needs at least one character.
    std::string name = fz::PrintableName(file.Name());
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    if (name.empty()) name = "File " + std::to_string(file.number);
    if (name.front() == '.') name.front() = '_';
    return name;
}

} // namespace

// The image is read before the folder is made, so an unreadable image leaves no folder behind. The
// destructor does not run when a constructor throws, so a failure in WriteFiles has to remove the
// folder here.
DiskBrowser::DiskBrowser(std::string imagePath, const std::string& tempRoot)
    : imagePath_(std::move(imagePath)), image_(fz::ReadDiskImage(imagePath_)) {
    folder_ = NewFolder(tempRoot);
    try {
        WriteFiles();
    } catch (...) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        throw;
    }
}

DiskBrowser::~DiskBrowser() {
    // The error_code form reports failure without throwing a filesystem error, which must not
    // leave a destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void DiskBrowser::WriteFiles() {
    // What an earlier reading wrote goes first: a name may now be another file's.
    std::error_code ec;
    for (const fs::directory_entry& old : fs::directory_iterator(folder_, ec)) fs::remove_all(old.path(), ec);
    entries_.clear();
    std::vector<std::string> taken;
    for (const fz::DiskFile& file : image_.Files()) {
        Entry entry;
        entry.number = file.number;
        entry.name = fz::PrintableName(file.Name());
        entry.type = file.type;
        // A file that raises DiskError still gets its entry, with the reason and an empty
        // fileName, and the files after it are still written. The name is recorded only once the
        // dump is on disk.
        try {
            const std::vector<std::uint8_t> dump = fz::DiskFileToDumpFile(image_, file);
            // Two files of one name and type (images from elsewhere may have them) get
            // their numbers added.
            std::string fileName = FileNameFor(file) + DumpExtensionFor(file.type);
            // With two voices named PIANO in slots 3 and 7, the first is written as PIANO.fzv and
            // the second as PIANO (7).fzv.
            for (const std::string& other : taken)
                if (other == fileName)
                    fileName = FileNameFor(file) + " (" + std::to_string(file.number) + ")" + DumpExtensionFor(file.type);
            fz::ReplaceFile(folder_ + fileName, dump, false);
            entry.fileName = fileName;
            taken.push_back(fileName);
        } catch (const DiskError& e) {
            entry.reason = e.what();
        }
        entries_.push_back(std::move(entry));
    }
}

std::vector<std::string> DiskBrowser::FileNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_)
        if (!entry.fileName.empty()) names.push_back(entry.fileName);
    return names;
}

// The pointer leads into entries_, which WriteFiles clears, so it must not be kept across Reread
// or Remove.
const DiskBrowser::Entry* DiskBrowser::EntryOfFile(const std::string& fileName) const {
    for (const Entry& entry : entries_)
        if (!entry.fileName.empty() && entry.fileName == fileName) return &entry;
    return nullptr;
}

bool DiskBrowser::Holds(const std::string& path) const {
    // folder_ ends in a separator, so a sibling whose name merely starts the same does not match;
    // the size test excludes the folder itself.
    return path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0;
}

void DiskBrowser::Reread() {
    // Read into a local first: if this throws, the image in memory, the entries and the files stay
    // as they were.
    fz::DiskImage image = fz::ReadDiskImage(imagePath_);
    if (image.Bytes() == image_.Bytes()) return;
    image_ = std::move(image);
    WriteFiles();
}

void DiskBrowser::Remove(int number) {
    fz::DiskImage image = fz::ReadDiskImage(imagePath_);
    const fz::DiskFile* now = image.FileNumber(number);
    // A slot number alone does not identify a file, since the slot may have been reused; name,
    // type and head sector must agree as well.
    const fz::DiskFile* listed = image_.FileNumber(number);
    // Another program may have changed the image since it was listed.
    if (!now || !listed || now->name != listed->name || now->type != listed->type ||
        now->headSector != listed->headSector)
        throw DiskError("The disk image has changed since it was listed; look at it again");
    image.Remove(number);
    fz::WriteDiskImage(imagePath_, image);
    // The bytes on disk now differ from image_, so this rewrites the folder and the entries.
    Reread();
}

// All changes are made to an image in memory, and the file on disk is written only as the last
// step, so a failed conversion or a full disk throws before it is touched.
DiskCopy CopyToDiskImage(const TFormatTable& formats, const std::string& file, const std::string& imagePath,
                         bool create, Host& host, const std::string& tempRoot, const VoiceOptions& options) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as existing and
    // is read, not replaced by a new disk.
    const bool exists = fs::exists(fs::symlink_status(imagePath, ec));
    fz::DiskImage image = exists || !create ? fz::ReadDiskImage(imagePath) : [&] {
        // The label is the file name without its last extension: "my.disk.img" gives "my.disk". It
        // is cut by bytes, and each byte outside printable ASCII becomes an underscore, so a
        // two-byte UTF-8 letter turns into two.
        std::string label = fs::path(imagePath).stem().string().substr(0, fz::kDiskNameLength);
        for (char& c : label)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
        const auto name = fz::MakeDiskName(label.empty() ? "NO NAME" : label);
        return fz::DiskImage::Format(*name);
    }();

    std::optional<std::vector<std::uint8_t>> bytes = fz::ReadDumpFileForDisk(file);
    // No value here means the file was not taken as a dump, so it is converted as a sound into the
    // same buffer.
    if (!bytes) {
        bytes.emplace();
        const HandlerResult voice = SoundToVoiceDump(formats, file, tempRoot, host, options, *bytes);
        if (!voice) throw DiskError(voice.message);
    }
    const fz::DiskContent content = fz::DumpFileToDiskContent(*bytes, fs::path(file).stem().string());
    const fz::DiskFile& put = image.Add(content.name, content.type, content.counts, content.blocks);
    DiskCopy copy{.number = put.number, .type = put.type, .name = fz::PrintableName(put.Name())};
    fz::WriteDiskImage(imagePath, image);
    return copy;
}

} // namespace morvadel
