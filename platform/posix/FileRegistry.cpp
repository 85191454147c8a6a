#include "platform/posix/FileRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvadel {

namespace {

constexpr const char* kHeader = "morvadel-registry 1";
constexpr const char* kTrailer = "end";

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Orders names as the Windows registry does: by their upper-cased bytes.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char x = Upper(static_cast<unsigned char>(a[i]));
            unsigned char y = Upper(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

bool SameName(const std::string& a, const std::string& b) {
    return !CaseLess{}(a, b) && !CaseLess{}(b, a);
}

struct Node {
    std::vector<std::pair<std::string, std::string>> values;
    std::map<std::string, Node, CaseLess> children;

    const std::string* Find(const std::string& name) const {
        for (const auto& [n, v] : values)
            if (SameName(n, name)) return &v;
        return nullptr;
    }
    void Set(const std::string& name, const std::string& text) {
        for (auto& [n, v] : values)
            if (SameName(n, name)) {
                v = text;
                return;
            }
        values.emplace_back(name, text);
    }
};

using Path = std::vector<std::string>;

// "A\B\C" into its names; nothing when a name is empty. "" is the root.
std::optional<Path> SplitKey(const std::string& key) {
    Path path;
    if (key.empty()) return path;
    std::size_t start = 0;
    while (true) {
        std::size_t end = key.find('\\', start);
        std::string part = key.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty()) return std::nullopt;
        path.push_back(std::move(part));
        if (end == std::string::npos) return path;
        start = end + 1;
    }
}

const Node* FindNode(const Node& root, const Path& path) {
    const Node* node = &root;
    for (const auto& name : path) {
        auto it = node->children.find(name);
        if (it == node->children.end()) return nullptr;
        node = &it->second;
    }
    return node;
}

Node* FindNode(Node& root, const Path& path) {
    return const_cast<Node*>(FindNode(static_cast<const Node&>(root), path));
}

Node& MakeNode(Node& root, const Path& path) {
    Node* node = &root;
    for (const auto& name : path) node = &node->children[name];
    return *node;
}

// --- text form ---------------------------------------------------------------

std::string Escape(const std::string& s, bool isName) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        bool escape = c == '%' || c < 0x20 || c == 0x7F ||
                      (isName && (c == '=' || c == '[' || c == '#' || c == '\\'));
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

void Serialize(const Node& node, std::string& pathText, bool isRoot, std::string& out) {
    if (!isRoot || !node.values.empty()) out += "[" + pathText + "]\n";
    for (const auto& [name, text] : node.values)
        out += Escape(name, true) + "=" + Escape(text, false) + "\n";
    for (const auto& [name, child] : node.children) {
        std::size_t keep = pathText.size();
        if (!isRoot) pathText += '\\';
        pathText += Escape(name, true);
        Serialize(child, pathText, false, out);
        pathText.resize(keep);
    }
}

std::string Serialize(const Node& root) {
    std::string out = std::string(kHeader) + "\n";
    std::string pathText;
    Serialize(root, pathText, true, out);
    out += std::string(kTrailer) + "\n";
    return out;
}

// Nothing when the text is not a whole store.
std::optional<Node> Parse(const std::string& text) {
    if (text.empty() || text.back() != '\n') return std::nullopt;
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(nl + 1);
    }
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kTrailer)
        return std::nullopt;

    Node root;
    Node* current = &root;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']') return std::nullopt;
            std::string_view inner = line.substr(1, line.size() - 2);
            Path path;
            if (!inner.empty()) {
                std::size_t start = 0;
                while (true) {
                    std::size_t end = inner.find('\\', start);
                    auto name = Unescape(inner.substr(start, end == std::string_view::npos
                                                                  ? end : end - start));
                    if (!name || name->empty()) return std::nullopt;
                    path.push_back(std::move(*name));
                    if (end == std::string_view::npos) break;
                    start = end + 1;
                }
            }
            current = &MakeNode(root, path);
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        auto name = Unescape(line.substr(0, eq));
        auto value = Unescape(line.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        current->Set(*name, *value);
    }
    return root;
}

// --- files -------------------------------------------------------------------

const char* RootName(RegRoot root) {
    return root == RegRoot::HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CLASSES_ROOT";
}

bool MakeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash)))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

enum class ReadResult { Missing, Ok, Error };

ReadResult ReadFile(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Error;
    out.clear();
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return ReadResult::Error;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Replaces path by text: a full new file or nothing.
bool ReplaceFile(const std::string& dir, const std::string& path, const std::string& text) {
    std::string tmp = path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDir(dir);  // the rename is done; a folder that cannot be synced still holds it
    return true;
}

class FileLock {
public:
    FileLock(const std::string& path, bool exclusive) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 && !exclusive) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        int rc;
        do rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void ReportDamaged(const std::string& path) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (!reported.insert(path).second) return;
    std::fprintf(stderr,
                 "morvadel: the registry store %s is damaged; it reads as empty and is "
                 "left unchanged until it is repaired or removed\n",
                 path.c_str());
}

struct Loaded {
    FileRegistry::StoreState state;
    Node root;
    bool readable;
};

Loaded Load(const std::string& path) {
    std::string text;
    switch (ReadFile(path, text)) {
    case ReadResult::Missing:
        return {FileRegistry::StoreState::Missing, {}, true};
    case ReadResult::Error:
        return {FileRegistry::StoreState::Missing, {}, false};
    case ReadResult::Ok:
        break;
    }
    if (text.empty()) return {FileRegistry::StoreState::Valid, {}, true};
    auto root = Parse(text);
    if (!root) {
        ReportDamaged(path);
        return {FileRegistry::StoreState::Damaged, {}, true};
    }
    return {FileRegistry::StoreState::Valid, std::move(*root), true};
}

} // namespace

std::string RegistryDir() {
    auto trimmed = [](std::string dir) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    };
    if (const char* dir = std::getenv("MORVADEL_REGISTRY_DIR"); dir && *dir) return trimmed(dir);
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return trimmed(config) + "/morvadel";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    if (home.empty()) return {};
    return trimmed(home) + "/.config/morvadel";
}

FileRegistry::FileRegistry(std::string dir) : dir_(std::move(dir)) {}

std::string FileRegistry::Dir() const { return dir_.empty() ? RegistryDir() : dir_; }

std::string FileRegistry::StorePath(RegRoot root) const {
    return Dir() + "/" + RootName(root) + ".reg";
}

namespace {

// Runs look on the current store under a shared lock; a damaged or unreadable store
// looks empty.
template <class Look>
auto Inspect(const std::string& dir, RegRoot root, Look look) {
    std::string base = dir + "/" + RootName(root);
    FileLock lock(base + ".lock", false);
    Loaded loaded = Load(base + ".reg");
    return look(static_cast<const Node&>(loaded.root));
}

// Runs change on the store under an exclusive lock and saves the result when change
// returns true.
bool Modify(const std::string& dir, RegRoot root, const std::function<bool(Node&)>& change) {
    if (!MakeDirs(dir)) return false;
    std::string base = dir + "/" + RootName(root);
    FileLock lock(base + ".lock", true);
    if (!lock.Held()) return false;
    Loaded loaded = Load(base + ".reg");
    if (!loaded.readable || loaded.state == FileRegistry::StoreState::Damaged) return false;
    if (!change(loaded.root)) return false;
    return ReplaceFile(dir, base + ".reg", Serialize(loaded.root));
}

} // namespace

FileRegistry::StoreState FileRegistry::State(RegRoot root) {
    std::string base = Dir() + "/" + RootName(root);
    FileLock lock(base + ".lock", false);
    return Load(base + ".reg").state;
}

bool FileRegistry::KeyExists(RegRoot root, const std::string& key) {
    auto path = SplitKey(key);
    if (!path) return false;
    return Inspect(Dir(), root, [&](const Node& tree) { return FindNode(tree, *path) != nullptr; });
}

std::optional<std::string> FileRegistry::ReadValue(RegRoot root, const std::string& key,
                                                   const std::string& name) {
    auto path = SplitKey(key);
    if (!path) return std::nullopt;
    return Inspect(Dir(), root, [&](const Node& tree) -> std::optional<std::string> {
        const Node* node = FindNode(tree, *path);
        if (!node) return std::nullopt;
        const std::string* value = node->Find(name);
        if (!value) return std::nullopt;
        return *value;
    });
}

bool FileRegistry::WriteValue(RegRoot root, const std::string& key, const std::string& name,
                              const std::string& value) {
    auto path = SplitKey(key);
    if (!path) return false;
    return Modify(Dir(), root, [&](Node& tree) {
        MakeNode(tree, *path).Set(name, value);
        return true;
    });
}

bool FileRegistry::CreateKey(RegRoot root, const std::string& key) {
    auto path = SplitKey(key);
    if (!path) return false;
    return Modify(Dir(), root, [&](Node& tree) {
        MakeNode(tree, *path);
        return true;
    });
}

std::vector<std::string> FileRegistry::SubKeys(RegRoot root, const std::string& key) {
    auto path = SplitKey(key);
    if (!path) return {};
    return Inspect(Dir(), root, [&](const Node& tree) {
        std::vector<std::string> names;
        if (const Node* node = FindNode(tree, *path))
            for (const auto& child : node->children) names.push_back(child.first);
        return names;
    });
}

bool FileRegistry::DeleteKey(RegRoot root, const std::string& key) {
    auto path = SplitKey(key);
    if (!path || path->empty()) return false;
    return Modify(Dir(), root, [&](Node& tree) {
        Path parentPath(path->begin(), path->end() - 1);
        Node* parent = FindNode(tree, parentPath);
        if (!parent) return false;
        auto it = parent->children.find(path->back());
        if (it == parent->children.end() || !it->second.children.empty()) return false;
        parent->children.erase(it);
        return true;
    });
}

Registry& SystemRegistry() {
    static FileRegistry registry;
    return registry;
}

} // namespace morvadel
