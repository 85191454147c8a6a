#pragma once
// The dump file being written (receiving) or read (sending). Every operation reports
// failure with the system's reason, so a full disk or a vanished file ends a transfer
// with a message instead of a silently short file.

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

    //! Creates the file empty for reading and writing, replacing any file of that name.
    bool Create(const std::string& path, std::string& reason);
    //! Opens an existing file for reading only.
    bool OpenRead(const std::string& path, std::string& reason);
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

    //! Appends the bytes and flushes them, so that a full disk shows at once.
    bool Append(const std::uint8_t* data, std::size_t size, std::string& reason);
    //! Writes the bytes at an offset and flushes them.
    bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size,
                 std::string& reason);
    //! Reads up to size bytes from the current position; returns how many were read.
    std::size_t Read(std::uint8_t* data, std::size_t size);
    //! Goes back to the start of the file.
    bool Rewind();
    //! Closes the file when it is open; false when the last writes could not be completed.
    bool Close(std::string& reason);
    //! Closes the file, ignoring errors.
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

//! The system's text for an errno value.
std::string ErrnoText(int error);

} // namespace morvadel
