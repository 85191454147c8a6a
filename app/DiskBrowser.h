#pragma once
// An FZ disk image opened in the browser like a folder: its files written out as the dump
// files they are (NAME.fzv, .fzb, .fzf, .fze) in a folder of the private temporary folder,
// so that playing, converting and sending take them as any dump file. An image is changed
// only by writing a complete new one over it (fz::WriteDiskImage).

#include "audio/Audio.h"
#include "audio/Resample.h"
#include "fz/Disk.h"
#include "platform/Host.h"

#include <string>
#include <vector>

namespace morvadel {

class DiskBrowser {
public:
    //! One file of the image and the dump file it was written to.
    struct Entry {
        int number = 0;          // the directory slot, 1 to 64
        std::string name;        // the disk file's name, printable
        std::uint8_t type = 0;
        std::string fileName;    // in Folder(); "" when no dump carries the file
        std::string reason;      // why not, when fileName is empty
    };

    //! Reads the image and writes its files into a new folder inside tempRoot, which ends
    //! in a separator (PrivateTempDir()). Throws fz::DiskError with the reason.
    DiskBrowser(std::string imagePath, const std::string& tempRoot);
    //! Removes the folder and the files in it.
    ~DiskBrowser();
    DiskBrowser(const DiskBrowser&) = delete;
    DiskBrowser& operator=(const DiskBrowser&) = delete;

    const std::string& ImagePath() const { return imagePath_; }
    //! The folder of the written files; it ends in a separator.
    const std::string& Folder() const { return folder_; }
    const fz::DiskImage& Image() const { return image_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    //! The file names of Entries() that were written, in directory order.
    std::vector<std::string> FileNames() const;
    //! The entry written to Folder() + fileName; nullptr for none.
    const Entry* EntryOfFile(const std::string& fileName) const;
    //! True when path names something inside Folder().
    bool Holds(const std::string& path) const;

    //! Reads the image again; its files are written again when it has changed (the same
    //! names, so that a file chosen before still names its file). Throws fz::DiskError.
    void Reread();
    //! Removes file `number` from the image on disk, after checking that the image still
    //! holds the file listed; then rereads. Throws fz::DiskError, the image unchanged.
    void Remove(int number);

private:
    void WriteFiles();

    std::string imagePath_;
    std::string folder_;
    fz::DiskImage image_;
    std::vector<Entry> entries_;
};

//! What CopyToDiskImage put on the image.
struct DiskCopy {
    int number = 0;
    std::uint8_t type = 0;
    std::string name;
};

//! Puts a dump file, or a sound file as the FZ voice that Convert makes of it with options
//! (the voice saver asks host for the voice name), onto the image at imagePath, as a new file. When
//! create is set and there is no image there, a newly formatted disk named after the
//! image's file takes it. Throws fz::DiskError with the reason (no dump or sound file, disk
//! full, 64 files, a file of that name there...), leaving the image as it was.
DiskCopy CopyToDiskImage(const TFormatTable& formats, const std::string& file, const std::string& imagePath,
                         bool create, Host& host, const std::string& tempRoot, const VoiceOptions& options = {});

} // namespace morvadel
