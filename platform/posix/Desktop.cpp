// The freedesktop backend of Desktop: the program's associations as a shared MIME
// package, .desktop entries and default applications, regenerated from the store.
//
// Files of ours, all listed in the manifest $XDG_DATA_HOME/morvadel/desktop-files:
//   $XDG_DATA_HOME/mime/packages/morvadel.xml          the program's own MIME types
//   $XDG_DATA_HOME/applications/morvadel-<verb>.desktop one entry per verb and command
//   lines "<mime>=<entry>" in [Default Applications] of $XDG_CONFIG_HOME/mimeapps.list
// Every change rewrites the files of ours that differ and deletes those no longer
// needed, so removing every association removes exactly what was written. A default
// line that we replaced gets its old value back when our default goes; a line that the
// user has changed since is no longer ours and is left alone.
//
// Only files the manifest lists are written over or deleted: a file of another name's
// owner standing where a new file of ours would go is left as it is and reported. Each
// change holds an exclusive lock on the data folder, so two programs changing the
// associations at once take turns.

#include "platform/Desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

// Turns the file associations held in a Registry into desktop files. AssociationsChanged takes the
// folder lock and hands over to Update, which has ReadAssociations build a Wanted, renders it to
// text and compares that with the Manifest of the last run. The order in Update matters: obsolete
// files go first, new names are recorded before they are created, defaults follow once their
// entries exist, and the final manifest and the database tools come last. Helpers return an empty
// string for success or a message, and Update gathers these messages instead of stopping at the
// first.
extern char** environ;

namespace morvadel {

namespace {

// This path and the prefix below are relative to the data folder, the form in which the manifest
// stores them and OurFile checks them.
constexpr const char* kMimePackage = "mime/packages/morvadel.xml";
constexpr const char* kEntryPrefix = "applications/morvadel-";
constexpr const char* kManifest = "morvadel/desktop-files";
// ReadManifest compares the first line with this exactly, so changing it makes existing manifests
// read as empty and the files they list count as foreign.
constexpr const char* kManifestHeader = "morvadel-desktop 1";
constexpr const char* kDefaultSection = "[Default Applications]";

// ---------------------------------------------------------------- text helpers

std::string Lower(std::string text) {
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences pass through
    // untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Used for file type names and verbs, where "Open" and "open" are the same name. Commands are
// compared exactly instead.
bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The length of the UTF-8 sequence that lead starts; 0 when no sequence starts so.
std::size_t Utf8Length(unsigned char lead) {
    // The shifts leave just the marker bits of the lead byte: 0xC3 >> 5 is 6, so a two-byte
    // sequence. A continuation byte such as 0xA9 gives 5, 10 and 21, matches nothing and returns
    // 0.
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 6) return 2;
    if ((lead >> 4) == 14) return 3;
    if ((lead >> 3) == 30) return 4;
    return 0;
}

bool ValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = Utf8Length(c);
        // The second test catches a sequence cut off by the end of the text, so the inner loop
        // cannot read past it.
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3
        // and 4. For the bytes C3 A9 the code starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
        unsigned long code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static const unsigned long kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum is indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two
        // bytes must reach, and is refused as overlong.
        if (code < kMinimum[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

bool HasControl(const std::string& text) {
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Text from the store made fit for a UTF-8 file: control characters become blanks,
// bytes that are not UTF-8 become "?".
std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A length of at least 1 keeps the loop moving on a byte that starts no sequence.
        std::size_t length = std::max<std::size_t>(Utf8Length(c), 1);
        // substr stops at the end of the text, so a truncated sequence yields a short piece that
        // ValidUtf8 refuses. Only its first byte then becomes "?" and reading resumes at the next
        // one: "a" followed by a lone C3 gives "a?".
        std::string piece = text.substr(i, length);
        if (c < 0x20 || c == 0x7F) out += ' ';
        else if (length > 1 && ValidUtf8(piece)) out += piece;
        else if (c < 0x80) out += piece;
        else length = 1, out += '?';
        i += length;
    }
    return out;
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    // Control characters must be gone before escaping, since XML 1.0 does not admit most of them
    // even as references. Bytes of longer UTF-8 sequences reach the default case and are copied.
    for (char c : Printable(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The key file's string escaping; a leading blank would be dropped by readers.
std::string KeyFileEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The backslash is escaped along with the rest in one pass, so backslashes added here are
        // not escaped a second time.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    // Only the first blank needs this. The ones after it are then no longer leading.
    if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
    return out;
}

// A type/subtype name as the MIME database accepts it.
bool ValidMimeType(const std::string& type) {
    std::size_t slash = type.find('/');
    // Both halves must be non-empty: "audio/" and "/midi" are refused.
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i) {
        char c = type[i];
        // A second slash fails because only the one at the found position is accepted. With no
        // blanks, tabs, "=", ";" or markup characters possible, an accepted type can be written as
        // it is into the XML, the manifest and the key files.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '+' || c == '.' || c == '_' || (c == '/' && i == slash);
        if (!ok) return false;
    }
    return true;
}

// "Send to FZ" -> "send-to-fz": the verb's part of a desktop file id.
std::string Slug(const std::string& verb) {
    std::string out;
    for (char c : Lower(verb)) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A run of other characters becomes a single dash and none is put at the start. "Open
        // (new)!" gives "open-new-" here, and the loop below takes off the last dash.
        if (keep) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    // A verb without ASCII letters or digits would leave nothing, so a fixed word stands in. Verbs
    // that end up with the same slug are told apart in ReadAssociations.
    return out.empty() ? "verb" : out;
}

std::string ValueOf(const std::string& line) {
    // Without "=" find returns npos, npos + 1 wraps to 0 and the whole line is the value. Closing
    // semicolons and blanks are cut, so "x.desktop;" compares equal to "x.desktop".
    std::string value = line.substr(line.find('=') + 1);
    while (!value.empty() && (value.back() == ';' || value.back() == ' ')) value.pop_back();
    return value;
}

std::string KeyOf(const std::string& line) {
    std::size_t eq = line.find('=');
    // An empty key marks a line that is no assignment. Callers rely on this to pass over blank
    // lines and section headers.
    if (eq == std::string::npos) return {};
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

// ---------------------------------------------------------------- file helpers

std::string Joined(const std::string& dir, const std::string& relative) {
    return dir + "/" + relative;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Nothing is returned when the file cannot be opened, while an empty file gives an empty
    // string. ChangeMimeApps depends on that difference to know whether mimeapps.list was there.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MakeDirs(const std::string& dir, mode_t mode) {
    // Creates the path one prefix at a time: "/a/b" makes "/a", then "/a/b" when find returns npos
    // and substr takes the whole text. Parts that exist are passed over, and mode applies just to
    // folders made here.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = dir.find('/', slash + 1);
        std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // EEXIST above may have come from a plain file of that name, so the final path is checked to
    // be a folder.
    return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Failure(const std::string& what, const std::string& path) {
    // Reads errno, so it has to be called before any other system call, such as an unlink for
    // cleaning up, can change it.
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Writes text to a fresh temporary file in path's folder (which exists) and syncs it;
// true with its name in temp, else false with nothing left behind and errno saying why.
bool WriteTempBeside(const std::string& path, const std::string& text, std::string& temp) {
    // The temporary file shares the folder of its target because rename and link work only within
    // one file system. mkstemp replaces the X's in place, which is how the caller learns the name.
    temp = path.substr(0, path.rfind('/') + 1) + ".morvadel-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp creates the file with mode 0600, and this opens it for reading by others. The mode
    // travels with the file when it is renamed or linked.
    bool ok = ::fchmod(fd, 0644) == 0;
    // write may take fewer bytes than offered, so the loop goes on from the count done so far. An
    // interrupted call is repeated, and an empty text skips the loop.
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the caller gives the file its real name, so that after a crash
    // the name does not stand for unwritten content.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // unlink may overwrite errno, which the caller still needs for its message.
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

// Replaces path with text through a temporary file in the same folder; "" or the failure.
std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    // An unchanged file is not touched, so its time stamp stays and running an update twice writes
    // nothing here the second time.
    if (auto old = ReadFile(path); old && *old == text) return {};
    std::size_t slash = path.rfind('/');
    if (!MakeDirs(path.substr(0, slash), 0755)) return Failure("create the folder of", path);
    std::string temp;
    if (!WriteTempBeside(path, text, temp)) return Failure("write", path);
    // rename swaps the file in one step: a reader sees the old content or the new, never a part of
    // it.
    if (::rename(temp.c_str(), path.c_str()) == 0) return {};
    // The message is built before unlink, which could change errno.
    std::string failure = Failure("write", path);
    ::unlink(temp.c_str());
    return failure;
}

// Creates path with text unless anything of that name exists; "" or the failure, with
// taken set when something was there.
std::string WriteNewFile(const std::string& path, const std::string& text, bool& taken) {
    taken = false;
    std::size_t slash = path.rfind('/');
    if (!MakeDirs(path.substr(0, slash), 0755)) return Failure("create the folder of", path);
    std::string temp;
    if (!WriteTempBeside(path, text, temp)) return Failure("write", path);
    // A hard link never replaces what is there.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return {};
    }
    // Taken from errno before the following calls can alter it. It lets the caller tell a name in
    // use from a real write failure, though the returned message is non-empty in both cases.
    taken = errno == EEXIST;
    std::string failure = Failure("write", path);
    ::unlink(temp.c_str());
    return failure;
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link whose target is missing still counts as
    // something that is there.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string NotOurs(const std::string& path) {
    return path + " is not Morvadel's file and was left as it is";
}

// Holds an exclusive lock on a folder while it lives; waits a while for another holder.
class FolderLock {
public:
    FolderLock(const std::string& dir, std::chrono::milliseconds wait) {
        if (!MakeDirs(dir, 0700)) {
            problem_ = Failure("create the folder", dir);
            return;
        }
        // O_CLOEXEC keeps the descriptor out of the tools started later. An flock belongs to the
        // open file, so a child that inherited it would hold the lock beyond this object's life.
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            problem_ = Failure("open the folder", dir);
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + wait;
        // A non-blocking attempt is repeated every 5 ms until the deadline, because a blocking
        // flock has no time limit. At least one attempt is made even with a wait of zero.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // An interrupted call is retried like a held lock. Other errors end the wait at once.
            bool busy = errno == EWOULDBLOCK || errno == EINTR;
            if (!busy || std::chrono::steady_clock::now() >= deadline) {
                problem_ = busy ? "another program is changing the desktop's file associations (" + dir +
                                      " is locked); nothing was changed"
                                : Failure("lock the folder", dir);
                ::close(fd_);
                // With -1 the destructor does not close the descriptor a second time.
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);   // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    //! "" when the lock is held, else why not.
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    std::string problem_;
};

std::string RemoveFile(const std::string& path) {
    // A file that is already gone counts as removed, so a repeated or half finished removal
    // succeeds.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return Failure("remove", path);
}

enum class ToolResult { Missing, Finished, Failed, TimedOut };

// Runs a program found on PATH with no input and no output, killed after the timeout.
ToolResult RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    std::vector<char*> args;
    // The exec interface wants non-const pointers. They point into argv, which has to stay alive
    // until the spawn call returns.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns its error instead of setting errno. The first element of argv is both
    // the name looked up on PATH and the program's own argument 0.
    int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT) return ToolResult::Missing;
    if (error != 0) return ToolResult::Failed;

    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        // WNOHANG returns 0 while the child runs, which lets the loop watch the deadline between
        // polls.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return ToolResult::Failed;   // reaped elsewhere
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // The killed child is still waited for, so that no zombie process stays behind.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return ToolResult::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Some implementations of posix_spawn report a failed exec by a child that exits with 127
    // instead of by a return value, so both ways mean that the tool is missing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ToolResult::Missing;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ToolResult::Finished
                                                        : ToolResult::Failed;
}

std::string HomeDir() {
    // A HOME that is unset, empty or relative is passed over in favour of the user database. An
    // empty result means that neither gave an absolute path.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

std::string XdgDir(const char* variable, const char* fallback) {
    // A relative value is ignored like an unset one, since it would depend on the current folder.
    // With HOME at /home/me the fallback "/.config" gives "/home/me/.config", and without a home
    // the result is empty.
    if (const char* dir = std::getenv(variable); dir && dir[0] == '/') return dir;
    std::string home = HomeDir();
    return home.empty() ? std::string() : home + fallback;
}

// ---------------------------------------------------------------- the manifest

struct DefaultLine {
    std::string mime, entry, previous;   // previous: the value we replaced, "" for none
    bool yielded = false;                // the user has changed the line: not ours now
};

// The record of what the last run left behind, read as "old" and rebuilt as "next" on each change.
// What it does not list is treated as belonging to someone else.
struct Manifest {
    std::vector<std::string> files;      // relative to the data folder
    std::vector<DefaultLine> defaults;
    bool createdMimeApps = false;        // mimeapps.list did not exist before us
    bool addedSection = false;           // nor did its [Default Applications]

    // Yielded defaults count too, so the manifest stays as long as a choice made by the user has
    // to be remembered.
    bool Empty() const { return files.empty() && defaults.empty(); }
};

// Only our own names are taken from the manifest, so a changed manifest cannot make
// us delete anything else.
bool OurFile(const std::string& relative) {
    if (relative == kMimePackage) return true;
    // The prefix fixes the folder, and a further slash is refused below, so a name with "../" in
    // it cannot lead elsewhere. The name must be longer than the suffix, which rules out
    // "applications/morvadel-.desktop".
    std::string prefix = kEntryPrefix;
    if (relative.compare(0, prefix.size(), prefix) != 0) return false;
    std::string name = relative.substr(prefix.size());
    const std::string suffix = ".desktop";
    return name.size() > suffix.size() && name.find('/') == std::string::npos &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Manifest ReadManifest(const std::string& path) {
    Manifest manifest;
    auto text = ReadFile(path);
    if (!text) return manifest;
    std::istringstream in(*text);
    std::string line;
    // A missing or different header gives an empty manifest, as if nothing had been written
    // before. Unknown lines further down are skipped.
    if (!std::getline(in, line) || line != kManifestHeader) return manifest;
    while (std::getline(in, line)) {
        if (line.rfind("file ", 0) == 0) {
            if (OurFile(line.substr(5))) manifest.files.push_back(line.substr(5));
        } else if (line.rfind("default ", 0) == 0) {
            std::string rest = line.substr(8);
            std::size_t tab1 = rest.find('\t');
            // A default line holds type, entry and previous value between two tabs. The last part
            // may be empty but its tab must be there, or the line is ignored.
            std::size_t tab2 = tab1 == std::string::npos ? tab1 : rest.find('\t', tab1 + 1);
            if (tab2 == std::string::npos) continue;
            manifest.defaults.push_back({rest.substr(0, tab1),
                                         rest.substr(tab1 + 1, tab2 - tab1 - 1),
                                         rest.substr(tab2 + 1), false});
        } else if (line.rfind("yielded ", 0) == 0) {
            std::string rest = line.substr(8);
            std::size_t tab = rest.find('\t');
            if (tab != std::string::npos)
                manifest.defaults.push_back({rest.substr(0, tab), rest.substr(tab + 1), {}, true});
        } else if (line == "created-mimeapps") {
            manifest.createdMimeApps = true;
        } else if (line == "added-section") {
            manifest.addedSection = true;
        }
    }
    return manifest;
}

// The counterpart of ReadManifest: both must change together. A yielded line carries no previous
// value, because there is nothing of ours left to undo.
std::string ManifestText(const Manifest& manifest) {
    std::string text = std::string(kManifestHeader) + "\n";
    for (const auto& file : manifest.files) text += "file " + file + "\n";
    for (const auto& line : manifest.defaults) {
        if (line.yielded) text += "yielded " + line.mime + "\t" + line.entry + "\n";
        else text += "default " + line.mime + "\t" + line.entry + "\t" + line.previous + "\n";
    }
    if (manifest.createdMimeApps) text += "created-mimeapps\n";
    if (manifest.addedSection) text += "added-section\n";
    return text;
}

// ---------------------------------------------------------------- what the store says

struct Entry {
    // verb and command identify an entry. id is its desktop file name, given once all entries are
    // known, and exec is the command in desktop form, not yet escaped for the key file.
    std::string verb, command, id, exec;
    std::vector<std::string> mimes;
};

struct Wanted {
    // mime type -> its comment and its extensions
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> ownTypes;
    // The map sorts its types by name, so this list keeps the order in which they were first met,
    // which is the order of the generated XML.
    std::vector<std::string> ownTypeOrder;
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> defaults;   // mime -> entry id
    std::vector<std::string> problems;
};

// Keeps the first position of each item, so the generated text stays the same from run to run and
// unchanged files are not rewritten.
void AddUnique(std::vector<std::string>& list, const std::string& item) {
    for (const auto& have : list)
        if (have == item) return;
    list.push_back(item);
}

Wanted ReadAssociations(Registry& registry, const std::vector<DesktopFileType>& types) {
    constexpr RegRoot kRoot = RegRoot::HKEY_CLASSES_ROOT;
    Wanted wanted;
    // Holds positions instead of ids because ids are given out only after all entries have been
    // collected.
    std::vector<std::pair<std::string, std::size_t>> defaultEntries;   // mime -> entry index
    for (const auto& type : types) {
        if (!ValidMimeType(type.MimeType)) continue;
        std::vector<std::string> extensions;
        for (const auto& extension : type.Extensions) {
            auto points = registry.ReadValue(kRoot, "." + extension, "");
            // An extension counts only while its key still names this file type. One that has been
            // handed to another type is left out.
            if (points && SameName(*points, type.FileType)) extensions.push_back(Lower(extension));
        }
        // A type that no extension points to is not associated and contributes neither a MIME type
        // nor entries, even if its verbs are still in the store.
        if (extensions.empty()) continue;

        if (!type.SystemMimeType) {
            if (!wanted.ownTypes.count(type.MimeType)) {
                // When several file types share one MIME type, the first one supplies the comment.
                // The extensions of the later ones are added to the same type.
                wanted.ownTypes[type.MimeType].first =
                    registry.ReadValue(kRoot, type.FileType, "").value_or(std::string());
                wanted.ownTypeOrder.push_back(type.MimeType);
            }
            auto& own = wanted.ownTypes[type.MimeType];
            for (const auto& extension : extensions) AddUnique(own.second, extension);
        }

        std::string defaultVerb =
            registry.ReadValue(kRoot, type.FileType + "\\shell", "").value_or(std::string());
        for (const auto& verb : registry.SubKeys(kRoot, type.FileType + "\\shell")) {
            std::string command =
                registry.ReadValue(kRoot, type.FileType + "\\shell\\" + verb + "\\command", "")
                    .value_or(std::string());
            if (command.empty()) continue;
            std::size_t index = 0;
            // File types with the same verb and the same command share one entry that lists all
            // their MIME types. The same verb with another command becomes an entry of its own.
            while (index < wanted.entries.size() &&
                   !(SameName(wanted.entries[index].verb, verb) &&
                     wanted.entries[index].command == command))
                ++index;
            if (index == wanted.entries.size()) {
                std::string exec = DesktopExecValue(SplitCommandLine(command));
                // The command was not empty, so an empty result means it has no arguments or holds
                // control characters or invalid UTF-8. It is reported and the other verbs go on.
                if (exec.empty()) {
                    wanted.problems.push_back("the command of " + type.FileType + " " + verb +
                                              " cannot be given to the desktop");
                    continue;
                }
                wanted.entries.push_back({verb, command, {}, exec, {}});
            }
            AddUnique(wanted.entries[index].mimes, type.MimeType);
            if (SameName(verb, defaultVerb)) defaultEntries.emplace_back(type.MimeType, index);
        }
    }

    std::set<std::string> ids;
    for (auto& entry : wanted.entries) {
        std::string base = "morvadel-" + Slug(entry.verb);
        entry.id = base + ".desktop";
        // Two "Open" verbs with different commands give morvadel-open.desktop and
        // morvadel-open-2.desktop. The loop tests each candidate, since a verb "Open 2" may
        // already have taken the second name.
        for (int n = 2; ids.count(entry.id); ++n)
            entry.id = base + "-" + std::to_string(n) + ".desktop";
        ids.insert(entry.id);
    }
    std::set<std::string> mimesWithDefault;
    // Several file types may ask for a default on one MIME type. The first one wins, following the
    // order of the types passed in.
    for (const auto& [mime, index] : defaultEntries)
        if (mimesWithDefault.insert(mime).second)
            wanted.defaults.emplace_back(mime, wanted.entries[index].id);
    return wanted;
}

std::string MimePackageText(const Wanted& wanted) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- Morvadel's file types, rewritten from its file associations on every change. -->\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const auto& mime : wanted.ownTypeOrder) {
        // The order list and the map are filled together in ReadAssociations, so at() finds every
        // type listed.
        const auto& [comment, globs] = wanted.ownTypes.at(mime);
        text += "  <mime-type type=\"" + mime + "\">\n";
        if (!comment.empty()) text += "    <comment>" + XmlEscaped(comment) + "</comment>\n";
        for (const auto& glob : globs)
            text += "    <glob pattern=\"*." + XmlEscaped(glob) + "\"/>\n";
        text += "  </mime-type>\n";
    }
    return text + "</mime-info>\n";
}

std::string EntryText(const Entry& entry) {
    std::string mimes;
    // Each type is followed by a semicolon, the last one too, as lists in key files are written.
    for (const auto& mime : entry.mimes) mimes += mime + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + KeyFileEscaped(Printable(entry.verb)) + "\n"
           "Comment=Morvadel\n"
           "Exec=" + KeyFileEscaped(entry.exec) + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n"
           "MimeType=" + mimes + "\n";
}

// ---------------------------------------------------------------- mimeapps.list

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line ends, and a missing one at the end of the file makes no difference.
    // Writing the lines back puts one after each.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A carriage return counts as blank, so empty lines of a file with CRLF line ends are recognised.
bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// True for the name of one of our desktop entries.
bool OurEntryId(const std::string& id) {
    return OurFile(std::string("applications/") + id);
}

std::string ChangeMimeApps(const std::string& path, const Manifest& old,
                           const std::vector<std::pair<std::string, std::string>>& wanted,
                           Manifest& next, const std::function<bool(const std::string&)>& entryExists) {
    auto text = ReadFile(path);
    // With no file, no defaults to take back and none to set, mimeapps.list is not created.
    if (!text && old.defaults.empty() && wanted.empty()) return {};
    // The flag survives from run to run while the file exists, and is set when this run would
    // create it. It decides below whether an emptied file may be deleted.
    next.createdMimeApps = text ? old.createdMimeApps : true;
    next.addedSection = old.addedSection;
    std::vector<std::string> lines = text ? Lines(*text) : std::vector<std::string>();

    // Gives the header's index and the index just past the section. For a header, "a=b", a blank
    // line and another header these are 0 and 3. Without the section both are the line count and
    // the result is false.
    auto sectionBounds = [&lines](std::size_t& begin, std::size_t& end) {
        begin = end = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (begin == lines.size()) {
                if (lines[i] == kDefaultSection) begin = i;
            } else if (!lines[i].empty() && lines[i][0] == '[') {
                end = i;
                return true;
            }
        }
        return begin != lines.size();
    };
    // The bounds are worked out anew on each call, because the insertions and removals below shift
    // the line numbers.
    auto findLine = [&](const std::string& mime) -> std::optional<std::size_t> {
        std::size_t begin, end;
        if (!sectionBounds(begin, end)) return std::nullopt;
        for (std::size_t i = begin + 1; i < end; ++i)
            if (KeyOf(lines[i]) == mime) return i;
        return std::nullopt;
    };

    // Take back the defaults of the last run that are still ours. A default that the
    // user has changed since stays the user's while the type stays associated.
    std::map<std::string, std::string> previousOf;
    std::set<std::string> usersChoice;
    for (const auto& line : old.defaults) {
        auto at = findLine(line.mime);
        // The line counts as the user's when it was yielded before, has been removed, or no longer
        // names our entry. It is then left alone, and the wanted loop below records it as yielded
        // again.
        if (line.yielded || !at || ValueOf(lines[*at]) != line.entry) {
            usersChoice.insert(line.mime);
            continue;
        }
        // Kept for the loop below: if the type is wanted again, the user's original value is
        // carried on. Otherwise our own entry could end up recorded as the value to restore.
        previousOf[line.mime] = line.previous;
        if (!line.previous.empty()) lines[*at] = line.mime + "=" + line.previous;
        else lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    // Put in the defaults the store asks for now.
    for (const auto& [mime, entry] : wanted) {
        // Remembered as yielded so that the next run respects it too. Once the type is no longer
        // wanted, the record is dropped, and a later association starts afresh.
        if (usersChoice.count(mime)) {
            next.defaults.push_back({mime, entry, {}, true});
            continue;
        }
        DefaultLine record{mime, entry, {}, false};
        if (auto it = previousOf.find(mime); it != previousOf.end()) record.previous = it->second;
        if (auto at = findLine(mime)) {
            // Only a line we did not own before holds a value worth saving. If a type had
            // other.desktop, that becomes previous here and returns when our default goes.
            if (!previousOf.count(mime)) record.previous = ValueOf(lines[*at]);
            lines[*at] = mime + "=" + entry;
        } else {
            std::size_t begin, end;
            if (!sectionBounds(begin, end)) {
                if (!lines.empty() && !Blank(lines.back())) lines.push_back("");
                lines.push_back(kDefaultSection);
                next.addedSection = true;
                // The header has just been appended, so the bounds now exist and the new line goes
                // directly below it.
                sectionBounds(begin, end);
            }
            while (end > begin + 1 && Blank(lines[end - 1])) --end;
            // The loop above has stepped back over the blank lines at the section's end, so the
            // new line joins the others and the gap before the next section stays.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), mime + "=" + entry);
        }
        next.defaults.push_back(record);
    }
    // A default naming an entry of ours that no longer exists (left by a run that was
    // stopped half way) is of use to no one: it goes.
    {
        std::size_t begin, end;
        if (sectionBounds(begin, end)) {
            // Runs from the last line of the section to the first, so that an erase moves only
            // lines already looked at. For bounds 0 and 3 it visits 2 and 1.
            for (std::size_t i = end; i-- > begin + 1;) {
                if (KeyOf(lines[i]).empty()) continue;
                std::string value = ValueOf(lines[i]);
                // Only names in our own form are candidates, and the check is made against the
                // disk, where this run's entries already stand.
                if (!OurEntryId(value) || entryExists(value)) continue;
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    bool ours = false;
    // Yielded defaults do not count, because their lines are not ours to keep the file or the
    // section for.
    for (const auto& line : next.defaults) ours = ours || !line.yielded;
    // A section header that we added goes again once nothing is in it.
    if (!ours && next.addedSection) {
        std::size_t begin, end;
        if (sectionBounds(begin, end)) {
            bool empty = true;
            for (std::size_t i = begin + 1; i < end; ++i) empty = empty && Blank(lines[i]);
            if (empty) {
                // When the section was the last one, the blank lines before it go too, including
                // the separator put in with the header.
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                            lines.begin() + static_cast<std::ptrdiff_t>(end));
                while (begin > 0 && begin == lines.size() && Blank(lines[begin - 1]))
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(--begin));
            }
        }
        // Cleared even if the header stays: someone else's lines are in the section then, and the
        // header is no longer ours to remove.
        next.addedSection = false;
    }

    bool blank = true;
    for (const auto& line : lines) blank = blank && Blank(line);
    if (!ours) {
        // The flag is copied before it is cleared, for the test that follows. A file we created is
        // deleted when nothing but blanks is left, and one that now holds other lines is kept and
        // no longer counts as ours.
        bool created = next.createdMimeApps;
        next.createdMimeApps = false;
        if (blank && created) return RemoveFile(path);
        if (!text) return {};
    }
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return WriteFileAtomically(path, out);
}

// Puts our default lines into mimeapps.list and their record into next; "" or the failure.
std::string UpdateMimeApps(const std::string& path, const Manifest& old,
                           const std::vector<std::pair<std::string, std::string>>& wanted,
                           Manifest& next, const std::function<bool(const std::string&)>& entryExists) {
    std::string problem = ChangeMimeApps(path, old, wanted, next, entryExists);
    if (!problem.empty()) {   // the file is as it was, and so is our record of it
        // ChangeMimeApps fills next before it writes, so a failure has to undo these three fields.
        // The next run then takes the old defaults back as if this one had not happened.
        next.defaults = old.defaults;
        next.createdMimeApps = old.createdMimeApps;
        next.addedSection = old.addedSection;
    }
    return problem;
}

// ---------------------------------------------------------------- the backend

class FreedesktopDesktop : public Desktop {
public:
    explicit FreedesktopDesktop(FreedesktopDirs dirs) : dirs_(std::move(dirs)) {}

    std::string AssociationsChanged(Registry& registry,
                                    const std::vector<DesktopFileType>& types) override {
        // The standard folders are looked up on each call instead of once, so a change of the
        // environment takes effect without a new object.
        FreedesktopDirs dirs = dirs_.DataHome.empty() ? DefaultFreedesktopDirs() : dirs_;
        if (dirs.DataHome.empty() || dirs.ConfigHome.empty())
            return "no home folder for the desktop's files";
        // The lock lives until Update has returned, which covers the database tools as well. Its
        // wait uses the same limit as a single tool run.
        FolderLock lock(dirs.DataHome, dirs.ToolTimeout);
        if (!lock.Problem().empty()) return lock.Problem();
        return Update(dirs, registry, types);
    }

private:
    static std::string Update(const FreedesktopDirs& dirs, Registry& registry,
                              const std::vector<DesktopFileType>& types) {
        Wanted wanted = ReadAssociations(registry, types);
        std::vector<std::string> problems = wanted.problems;
        // Takes the result of any helper as it comes: an empty string means success and is
        // ignored.
        auto note = [&problems](const std::string& problem) {
            if (!problem.empty()) problems.push_back(problem);
        };

        const std::string data = dirs.DataHome;
        const std::string manifestPath = Joined(data, kManifest);
        Manifest old = ReadManifest(manifestPath);
        Manifest next;

        std::map<std::string, std::string> files;   // relative path -> content
        if (!wanted.ownTypeOrder.empty()) files[kMimePackage] = MimePackageText(wanted);
        for (const auto& entry : wanted.entries)
            files[std::string("applications/") + entry.id] = EntryText(entry);

        for (const auto& relative : old.files) {
            // Files still wanted are left for the write step, which replaces them in place, so
            // they are never missing in between.
            if (files.count(relative)) continue;
            std::string problem = RemoveFile(Joined(data, relative));
            if (!problem.empty()) next.files.push_back(relative);   // still ours: again next time
            note(problem);
        }
        // New files go into the manifest before they exist, so that no crash between
        // the two can leave a file of ours that nothing knows about.
        Manifest provisional = old;
        // Ownership is judged by the manifest as it was at the start, not by the provisional one,
        // which also lists names not created yet.
        auto known = [&old](const std::string& relative) {
            return std::find(old.files.begin(), old.files.end(), relative) != old.files.end();
        };
        // A file that is there but not ours (the user's own entry of that name) is never
        // written over, and so never deleted later either.
        std::set<std::string> foreign;
        for (const auto& [relative, content] : files)
            if (!known(relative) && Exists(Joined(data, relative))) foreign.insert(relative);
        for (const auto& relative : foreign) {
            note(NotOurs(Joined(data, relative)));
            files.erase(relative);
        }
        for (const auto& [relative, content] : files)
            if (!known(relative)) provisional.files.push_back(relative);
        // Equal sizes mean that no new file is needed, so the manifest does not have to be written
        // ahead.
        bool listed = provisional.files.size() == old.files.size();
        if (!listed) {
            std::string problem = MakeDirs(Joined(data, "morvadel"), 0700)
                                      ? WriteFileAtomically(manifestPath, ManifestText(provisional))
                                      : Failure("create the folder of", manifestPath);
            note(problem);
            listed = problem.empty();
        }
        for (const auto& [relative, content] : files) {
            // If the manifest could not be saved, new files are not created, since nothing would
            // record them. Files it already listed are still brought up to date.
            if (!listed && !known(relative)) continue;
            std::string path = Joined(data, relative);
            if (known(relative)) {
                // Noted before writing: a file that was there stays ours even if the update fails,
                // while one that is missing and cannot be written drops out of the manifest.
                bool before = Exists(path);
                std::string problem = WriteFileAtomically(path, content);
                note(problem);
                if (problem.empty() || before) next.files.push_back(relative);
                continue;
            }
            bool taken = false;
            // Something may have appeared under this name since the check above. WriteNewFile does
            // not replace it, and it is then reported as foreign and not recorded.
            std::string problem = WriteNewFile(path, content, taken);
            note(taken ? NotOurs(path) : problem);
            if (problem.empty()) next.files.push_back(relative);
        }

        // Defaults only for entries that were written.
        std::vector<std::pair<std::string, std::string>> defaults;
        // An entry that was refused or could not be created is not in next.files, so no default is
        // made to point at a missing file.
        for (const auto& [mime, id] : wanted.defaults)
            for (const auto& file : next.files)
                if (file == "applications/" + id) defaults.emplace_back(mime, id);
        auto entryExists = [&data](const std::string& id) { return Exists(Joined(data, "applications/" + id)); };
        // Runs after the entries were written and the obsolete ones deleted, because entryExists
        // looks at the disk to find stale defaults.
        note(UpdateMimeApps(Joined(dirs.ConfigHome, "mimeapps.list"), old, defaults, next, entryExists));

        // With nothing left to remember, the manifest goes as well. A set createdMimeApps keeps
        // it, so that the origin of mimeapps.list is not forgotten.
        if (next.Empty() && !next.createdMimeApps) {
            note(RemoveFile(manifestPath));
            ::rmdir(Joined(data, "morvadel").c_str());   // only when empty
        } else if (MakeDirs(Joined(data, "morvadel"), 0700)) {
            note(WriteFileAtomically(manifestPath, ManifestText(next)));
        } else {
            note(Failure("create the folder of", manifestPath));
        }

        // The databases are rebuilt whenever their folders exist, so a run that failed
        // or was stopped before is made good by the next one.
        if (dirs.RunTools) {
            struct stat info {};
            std::string mimeDir = Joined(data, "mime");
            if (::stat(Joined(mimeDir, "packages").c_str(), &info) == 0)
                note(ToolProblem("update-mime-database",
                                 RunTool({"update-mime-database", mimeDir}, dirs.ToolTimeout)));
            std::string appDir = Joined(data, "applications");
            if (::stat(appDir.c_str(), &info) == 0)
                note(ToolProblem("update-desktop-database",
                                 RunTool({"update-desktop-database", appDir}, dirs.ToolTimeout)));
        }

        std::string text;
        // Several problems become one line, as in "a; b". No problems give the empty string that
        // stands for success.
        for (const auto& problem : problems) text += (text.empty() ? "" : "; ") + problem;
        return text;
    }

    static std::string ToolProblem(const std::string& tool, ToolResult result) {
        switch (result) {
        // A system without the tool is no failure: the files themselves are in place.
        case ToolResult::Missing:
        case ToolResult::Finished: return {};
        case ToolResult::Failed: return tool + " failed";
        case ToolResult::TimedOut: return tool + " did not finish and was stopped";
        }
        return {};
    }

    // An empty DataHome stands for the user's standard folders, looked up on each change.
    FreedesktopDirs dirs_;
};

} // namespace

FreedesktopDirs DefaultFreedesktopDirs() {
    FreedesktopDirs dirs;
    dirs.DataHome = XdgDir("XDG_DATA_HOME", "/.local/share");
    dirs.ConfigHome = XdgDir("XDG_CONFIG_HOME", "/.config");
    return dirs;
}

std::unique_ptr<Desktop> MakeFreedesktopDesktop(FreedesktopDirs dirs) {
    return std::make_unique<FreedesktopDesktop>(std::move(dirs));
}

Desktop& SystemDesktop() {
    // Created on first use and kept for the life of the program. The empty folders make it follow
    // the environment.
    static FreedesktopDesktop desktop{FreedesktopDirs{}};
    return desktop;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            std::size_t count = 0;
            while (i < line.size() && line[i] == '\\') ++count, ++i;
            inArgument = true;
            if (i < line.size() && line[i] == '"') {
                // Before a quote each pair stands for one backslash, and an odd one left over
                // makes the quote literal. Two backslashes and a quote give one backslash and end
                // the quoting, while three give a backslash and a quote character.
                current.append(count / 2, '\\');
                if (count % 2) current += '"';
                else quoted = !quoted;
            } else {
                current.append(count, '\\');
                // The index is already on the character after the run, so it steps back for the
                // loop's increment to reach that character. In the quote case above it stays, and
                // the increment passes the quote.
                --i;
            }
        } else if (c == '"') {
            quoted = !quoted;
            // Set for the quote itself, so that "" yields an empty argument instead of none.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // Only a started argument is stored, so leading blanks and runs of blanks add no empty
            // ones.
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it. An unclosed quote ends here too, with the rest of
    // the line as one argument.
    if (inArgument) args.push_back(current);
    return args;
}

std::string DesktopExecValue(const std::vector<std::string>& argv) {
    // An empty result means that the command cannot be expressed, which ReadAssociations reports
    // as a problem.
    if (argv.empty()) return {};
    static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string exec;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (HasControl(arg) || !ValidUtf8(arg)) return {};
        if (i > 0) exec += ' ';
        // Only a whole argument is taken as the file placeholder, and not the program name. In
        // "--open=%1" the percent sign is literal and becomes "%%".
        if (i > 0 && (arg == "%1" || arg == "%L" || arg == "%l")) {
            exec += "%f";
            continue;
        }
        // An empty argument needs quotes to be seen at all. The four characters escaped below are
        // all in the reserved list, so an argument holding one is quoted.
        bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
        std::string out;
        for (char c : arg) {
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
            out += c;
            // A single percent sign would start a field code, so it is doubled. The arguments
            // /opt/my app, %1 and 50% give "/opt/my app" %f 50%%, with the quotes written out.
            if (c == '%') out += '%';
        }
        exec += quote ? "\"" + out + "\"" : out;
    }
    return exec;
}

} // namespace morvadel
