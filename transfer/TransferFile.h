#pragma once
// The dump file being written (receiving) or read (sending). Every operation reports
// failure with the system's reason, so a full disk or a vanished file ends a transfer
// with a message instead of a silently short file.
//
// A receive writes only files it created itself: CreateNew never opens, truncates or
// follows anything that is already there, and RenameNew never replaces a file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvadel {

class TransferFile {
public:
    TransferFile() = default;
    ~TransferFile();
    TransferFile(const TransferFile&) = delete;
    TransferFile& operator=(const TransferFile&) = delete;

    //! Creates a new, empty file for reading and writing in folder: named name when no
    //! file, link or folder has that name, else name with " 2", " 3"... before its
    //! extension. Nothing that exists is opened or followed.
    bool CreateNew(const std::string& folder, const std::string& name, std::string& reason);
    //! Opens an existing file for reading only.
    bool OpenRead(const std::string& path, std::string& reason);
    bool IsOpen() const { return file_ != nullptr; }
    //! The path the file was created or opened under (also after Close).
    const std::string& Path() const { return path_; }
    //! True when Path() still names the file this object created, as it was made.
    bool StillAtPath() const;

    //! Appends the bytes and flushes them, so that a full disk shows at once.
    bool Append(const std::uint8_t* data, std::size_t size, std::string& reason);
    //! Writes the bytes at an offset and flushes them.
    bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                 std::string& reason);
    //! Reads up to size bytes from the current position; returns how many were read.
    std::size_t Read(std::uint8_t* data, std::size_t size);
    //! Goes back to the start of the file.
    bool Rewind();
    //! Writes everything through to the disk and closes the file; false when the last
    //! writes could not be completed.
    bool Close(std::string& reason);
    //! Closes the file, ignoring errors.
    void Close();

    //! Renames the created file to target unless a file of that name exists. False with
    //! taken set when one does, or with reason on any other failure.
    bool RenameNew(const std::string& target, bool& taken, std::string& reason);
    //! Removes the created file when Path() still names it; true when it is gone.
    bool Remove();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool created_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

//! The system's text for an errno value.
std::string ErrnoText(int error);

} // namespace morvadel
