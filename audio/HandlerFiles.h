#pragma once
// File access shared by the format handlers: bounded reads that report how much
// the file really held, and a writer that replaces the target only once the whole
// file has been written.

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#define MORVADEL_POSIX_FILES 1  // file descriptors and positional reads
#else
#include <fstream>
#endif

namespace morvadel {

//! Little-endian and big-endian field readers over bytes the caller has checked.
inline std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t ReadBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void WriteLE16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteLE32(std::uint8_t* p, std::uint32_t v) {
    WriteLE16(p, v);
    WriteLE16(p + 2, v >> 16);
}

//! A file opened for reading. Throws std::runtime_error naming the file when it
//! cannot be opened or read.
class InputFile {
public:
    explicit InputFile(const std::string& name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    //! Size of the file in bytes.
    std::uint64_t Size() const { return size_; }
    //! Reads up to size bytes from offset into dest; returns the number read, fewer
    //! only where the file ends.
    std::size_t ReadAt(std::uint64_t offset, void* dest, std::size_t size);

private:
    friend class OutputFile;
    std::string name_;
#if defined(MORVADEL_POSIX_FILES)
    int fd_ = -1;
#else
    std::ifstream stream_;
#endif
    std::uint64_t size_ = 0;
};

//! Writes a file under a temporary name beside the target and renames it over the
//! target in Commit, so a failed save leaves any earlier file of that name intact.
class OutputFile {
public:
    //! Opens the temporary file; IsOpen tells whether that worked.
    explicit OutputFile(const std::string& name);
    //! Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

#if defined(MORVADEL_POSIX_FILES)
    bool IsOpen() const { return fd_ >= 0; }
#else
    bool IsOpen() const { return stream_.is_open(); }
#endif
    //! Appends size bytes; false when they were not all written.
    bool Write(const void* data, std::size_t size);
    //! Appends up to size bytes of from, read from offset, without passing them through
    //! this process where the system can copy between files itself. Returns the bytes
    //! appended: fewer where from ends, or where a write failed (Commit then fails too).
    std::uint64_t CopyFrom(InputFile& from, std::uint64_t offset, std::uint64_t size);
    //! Flushes, closes and renames onto the target; false when any step failed.
    bool Commit();
    //! The errno value of the last failure, 0 when none is known.
    int ErrorCode() const { return error_; }
    //! The reason of the last failure as text, empty when none is known.
    std::string Error() const;

private:
    std::string name_;
    std::string tempName_;
#if defined(MORVADEL_POSIX_FILES)
    int fd_ = -1;
    bool failed_ = false;
#else
    std::ofstream stream_;
#endif
    bool committed_ = false;
    int error_ = 0;
};

//! An exception text of the form "<what> 'name': reason".
std::string FileErrorText(const std::string& what, const std::string& name, int error);

} // namespace morvadel
