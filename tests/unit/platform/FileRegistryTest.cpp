/*
 * Exercises a registry kept as text files, one store for each root, in a temporary folder. Most of
 * the tests write through one FileRegistry and then check through a second instance or the file's
 * own text, which shows what reached the disk. Others start from damaged or hand-edited files,
 * block the writing, or fork processes that compete for a store or are killed while writing. Two
 * rules run through them: a store is read whole or not at all, and a write that fails leaves the
 * previous contents in place.
 */
#include "platform/posix/FileRegistry.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvadel {
namespace {

using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;

constexpr RegRoot kLM = RegRoot::HKEY_LOCAL_MACHINE;
constexpr RegRoot kCR = RegRoot::HKEY_CLASSES_ROOT;

class FileRegistryTest : public ::testing::Test {
protected:
    // Must be declared before reg_, whose initializer uses its path; members are also destroyed in
    // reverse, so the registry goes before its folder.
    TempFolder dir_{"platform"};
    FileRegistry reg_{dir_.Path().string()};
    // A second instance sees only what reached the files.
    FileRegistry Reopened() { return FileRegistry(dir_.Path().string()); }
};

// Reading and a refused delete must leave no trace: the state stays Missing, which differs from a
// store that exists but is empty.
TEST_F(FileRegistryTest, MissingKeyReadsNothingAndCreatesNoFile) {
    EXPECT_FALSE(reg_.KeyExists(kLM, "Software"));
    EXPECT_EQ(reg_.ReadValue(kLM, "Software\\Pellacor", "MIDIIN"), std::nullopt);
    EXPECT_TRUE(reg_.SubKeys(kLM, "Software").empty());
    EXPECT_FALSE(reg_.DeleteKey(kLM, "Software"));
    EXPECT_EQ(reg_.State(kLM), FileRegistry::StoreState::Missing);
    EXPECT_FALSE(std::filesystem::exists(reg_.StorePath(kLM)));
}

// Writing to a deep key creates the keys above it, and those get no values of their own. A value
// that was not written, including the unnamed one, reads as nullopt and not as an empty string.
TEST_F(FileRegistryTest, WriteCreatesParentsAndPersists) {
    ASSERT_TRUE(reg_.WriteValue(kLM, "Software\\Pellacor\\Morvadel\\1.0", "MIDIIN", "3"));
    ASSERT_TRUE(reg_.WriteValue(kLM, "Software\\Pellacor", "CurrentVersion", "1.0"));
    FileRegistry other = Reopened();
    EXPECT_TRUE(other.KeyExists(kLM, "Software"));
    EXPECT_TRUE(other.KeyExists(kLM, "Software\\Pellacor\\Morvadel"));
    EXPECT_EQ(other.ReadValue(kLM, "Software\\Pellacor\\Morvadel\\1.0", "MIDIIN"), "3");
    EXPECT_EQ(other.ReadValue(kLM, "Software\\Pellacor", "CurrentVersion"), "1.0");
    EXPECT_EQ(other.ReadValue(kLM, "Software\\Pellacor", "MIDIIN"), std::nullopt);
    EXPECT_EQ(other.ReadValue(kLM, "Software\\Pellacor", ""), std::nullopt);
    EXPECT_FALSE(other.KeyExists(kCR, "Software")) << "roots are separate stores";
}

// The empty name addresses the key's unnamed value, which behaves like a named one.
TEST_F(FileRegistryTest, OverwriteReplacesTheValue) {
    ASSERT_TRUE(reg_.WriteValue(kCR, ".wav", "", "Morvadel.wav"));
    ASSERT_TRUE(reg_.WriteValue(kCR, ".wav", "", "Other.wav"));
    EXPECT_EQ(reg_.ReadValue(kCR, ".wav", ""), "Other.wav");
}

TEST_F(FileRegistryTest, EmptyKeyExistsWithoutValues) {
    ASSERT_TRUE(reg_.CreateKey(kCR, "Morvadel.fzv\\shell"));
    FileRegistry other = Reopened();
    EXPECT_TRUE(other.KeyExists(kCR, "Morvadel.fzv\\shell"));
    EXPECT_EQ(other.ReadValue(kCR, "Morvadel.fzv\\shell", ""), std::nullopt);
    EXPECT_EQ(other.SubKeys(kCR, "Morvadel.fzv"), std::vector<std::string>{"shell"});
}

// The first spelling wins: writing MIDIIN over MidiIn changes the value but not the stored name,
// hence "MidiIn=2" in the file. Lookups, listing and deletion all ignore case.
TEST_F(FileRegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
    ASSERT_TRUE(reg_.WriteValue(kLM, "Software\\Pellacor", "MidiIn", "1"));
    ASSERT_TRUE(reg_.WriteValue(kLM, "SOFTWARE\\pellacor", "MIDIIN", "2"));
    EXPECT_EQ(reg_.ReadValue(kLM, "software\\PELLACOR", "midiin"), "2");
    EXPECT_TRUE(reg_.KeyExists(kLM, "sOfTwArE"));
    EXPECT_EQ(reg_.SubKeys(kLM, ""), std::vector<std::string>{"Software"});
    EXPECT_EQ(reg_.SubKeys(kLM, "software"), std::vector<std::string>{"Pellacor"});
    EXPECT_NE(ReadText(reg_.StorePath(kLM)).find("MidiIn=2\n"), std::string::npos);
    EXPECT_TRUE(reg_.DeleteKey(kLM, "SOFTWARE\\PELLACOR"));
    EXPECT_FALSE(reg_.KeyExists(kLM, "Software\\Pellacor"));
}

// The place of "_x" shows which way case is folded: '_' is 0x5F, above 'Z' (0x5A) but below 'a'
// (0x61), so it comes last only if names are compared in upper case.
TEST_F(FileRegistryTest, SubKeysAreSortedIgnoringCase) {
    for (const char* name : {"shell", "DefaultIcon", "b", "A", "_x"})
        ASSERT_TRUE(reg_.CreateKey(kCR, std::string("T\\") + name));
    EXPECT_EQ(reg_.SubKeys(kCR, "T"),
              (std::vector<std::string>{"A", "b", "DefaultIcon", "shell", "_x"}));
}

// Deletion is not recursive, so a tree has to be taken down from its leaves. Removing a key leaves
// its parent, and deleting a key that is already gone returns false.
TEST_F(FileRegistryTest, DeleteKeyRefusesSubkeysAndRemovesValues) {
    ASSERT_TRUE(reg_.WriteValue(kCR, "T\\shell\\Play\\command", "", "morvadel /P \"%1\""));
    ASSERT_TRUE(reg_.WriteValue(kCR, "T\\shell", "", "Play"));
    EXPECT_FALSE(reg_.DeleteKey(kCR, "T\\shell"));
    EXPECT_TRUE(reg_.KeyExists(kCR, "T\\shell\\Play\\command"));
    EXPECT_TRUE(reg_.DeleteKey(kCR, "T\\shell\\Play\\command"));
    EXPECT_TRUE(reg_.DeleteKey(kCR, "T\\shell\\Play"));
    EXPECT_TRUE(reg_.DeleteKey(kCR, "T\\shell"));
    EXPECT_FALSE(reg_.DeleteKey(kCR, "T\\shell"));
    EXPECT_TRUE(reg_.KeyExists(kCR, "T"));
    ASSERT_TRUE(reg_.CreateKey(kCR, "T\\shell"));
    EXPECT_EQ(reg_.ReadValue(kCR, "T\\shell", ""), std::nullopt) << "values went with the key";
    EXPECT_FALSE(reg_.DeleteKey(kCR, "")) << "the root stays";
}

// A key path may not have an empty part, be it in the middle, at the start or at the end. The
// final check shows that a refused path does not leave its valid first part behind.
TEST_F(FileRegistryTest, MalformedKeyPathsAreRefused) {
    for (const char* key : {"a\\\\b", "\\a", "a\\"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(reg_.WriteValue(kLM, key, "v", "1"));
        EXPECT_FALSE(reg_.CreateKey(kLM, key));
        EXPECT_FALSE(reg_.KeyExists(kLM, key));
    }
    EXPECT_TRUE(reg_.SubKeys(kLM, "").empty());
}

// The documented text form, byte for byte.
TEST_F(FileRegistryTest, StoreFileHasTheDocumentedForm) {
    // The root's own values stand under "[]", and parents get a line even when they hold no
    // values. '=' in a name, '%' and line breaks are written as % and two hex digits, so "a=b"
    // becomes "a%3Db". An unnamed value has nothing before its '='.
    ASSERT_TRUE(reg_.WriteValue(kCR, "", "top", "1"));
    ASSERT_TRUE(reg_.CreateKey(kCR, ".fzv"));
    ASSERT_TRUE(reg_.WriteValue(kCR, "Morvadel.fzv\\shell", "", "Play"));
    ASSERT_TRUE(reg_.WriteValue(kCR, "Morvadel.fzv\\shell", "a=b", "50%\n"));
    EXPECT_EQ(ReadText(reg_.StorePath(kCR)),
              "morvadel-registry 1\n"
              "[]\n"
              "top=1\n"
              "[.fzv]\n"
              "[Morvadel.fzv]\n"
              "[Morvadel.fzv\\shell]\n"
              "=Play\n"
              "a%3Db=50%25%0A\n"
              "end\n");
    EXPECT_EQ(reg_.State(kCR), FileRegistry::StoreState::Valid);
}

struct Awkward { const char* key; const char* name; const char* value; };

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in
// ::testing::Test a second time.
class FileRegistryRoundTrip : public FileRegistryTest,
                              public ::testing::WithParamInterface<Awkward> {};

TEST_P(FileRegistryRoundTrip, SurvivesTheFile) {
    const Awkward& c = GetParam();
    std::string value(c.value);
    // A const char* row ends at its first zero byte, so a marker stands for the text with one
    // inside, built here with its length.
    if (value == "<nul>") value = std::string("a\0b", 3);
    ASSERT_TRUE(reg_.WriteValue(kLM, c.key, c.name, value));
    // A second value written after the awkward one shows that its text does not swallow or break
    // the next line.
    ASSERT_TRUE(reg_.WriteValue(kLM, c.key, "after", "x"));
    FileRegistry other = Reopened();
    EXPECT_EQ(other.ReadValue(kLM, c.key, c.name), value);
    EXPECT_EQ(other.ReadValue(kLM, c.key, "after"), "x");
    EXPECT_EQ(other.State(kLM), FileRegistry::StoreState::Valid);
}

// The rows imitate the store's own syntax: key lines, comments, the closing "end" and escapes,
// which must come back as typed. \x9F\x65 is split because a hex escape would otherwise take a
// following 'e' as another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileRegistryRoundTrip,
    ::testing::Values(Awkward{"K", "", ""}, Awkward{"K", "v", "a=b=c"},
                      Awkward{"K", "v", "%41%"}, Awkward{"K", "v", "two\nlines\r\n"},
                      Awkward{"K", "v", "\t tabs and trailing blanks  "},
                      Awkward{"K", "v", "[not a key]"}, Awkward{"K", "v", "# not a comment"},
                      Awkward{"K", "v", "end"}, Awkward{"K", "v", "<nul>"},
                      Awkward{"K", "v", "Gr\xC3\xBC\xC3\x9F\x65"},
                      Awkward{"K", "=[#name\\", "v"}, Awkward{"K", "end", "v"},
                      Awkward{"[k]=#%\\x y", "n", "v"}, Awkward{"#k", "n", "v"},
                      Awkward{"C:\x7F\x01", "n", "v"}));

// Each of these is left as it is: reads see nothing, changes are refused.
struct Damage { const char* name; const char* text; };

class DamagedStore : public FileRegistryTest, public ::testing::WithParamInterface<Damage> {};

// Some rows hold a complete [K] with v=1 ahead of the damage, yet reads must not return it: there
// is no partial result. The file must also keep its exact bytes after the refused changes, so that
// it can still be repaired by hand.
TEST_P(DamagedStore, ReadsEmptyAndIsNeverOverwritten) {
    const std::string damaged = GetParam().text;
    WriteText(reg_.StorePath(kLM), damaged);
    EXPECT_EQ(reg_.State(kLM), FileRegistry::StoreState::Damaged);
    EXPECT_FALSE(reg_.KeyExists(kLM, "K"));
    EXPECT_EQ(reg_.ReadValue(kLM, "K", "v"), std::nullopt);
    EXPECT_FALSE(reg_.WriteValue(kLM, "K", "v", "2"));
    EXPECT_FALSE(reg_.CreateKey(kLM, "New"));
    EXPECT_FALSE(reg_.DeleteKey(kLM, "K"));
    EXPECT_EQ(ReadText(reg_.StorePath(kLM)), damaged);
    EXPECT_TRUE(reg_.WriteValue(kCR, "K", "v", "1")) << "the other root is unaffected";
}

// The closing "end" line, with its newline, is the sign of a complete file; without it a cut-off
// store could pass for a shorter one. That is why NoFinalNewline counts as damaged although its
// last word is there.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedStore,
    ::testing::Values(Damage{"NoHeader", "garbage\n"},
                      Damage{"OtherVersion", "morvadel-registry 2\n[K]\nv=1\nend\n"},
                      Damage{"NoTrailer", "morvadel-registry 1\n[K]\nv=1\n"},
                      Damage{"NoFinalNewline", "morvadel-registry 1\n[K]\nv=1\nend"},
                      Damage{"CutMidLine", "morvadel-registry 1\n[K]\nv=1\nen"},
                      Damage{"ShortEscape", "morvadel-registry 1\n[K]\nv=%4\nend\n"},
                      Damage{"BadEscape", "morvadel-registry 1\n[K]\nv=%zz\nend\n"},
                      Damage{"NoEqualsSign", "morvadel-registry 1\n[K]\nno equals\nend\n"},
                      Damage{"EmptyKeyName", "morvadel-registry 1\n[K\\\\L]\nend\n"},
                      Damage{"OpenBracket", "morvadel-registry 1\n[K\nend\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of length zero is accepted although it has neither header nor trailer, and the next write
// fills it.
TEST_F(FileRegistryTest, EmptyStoreFileIsAnEmptyStore) {
    WriteText(reg_.StorePath(kLM), "");
    EXPECT_EQ(reg_.State(kLM), FileRegistry::StoreState::Valid);
    EXPECT_TRUE(reg_.WriteValue(kLM, "K", "v", "1"));
    EXPECT_EQ(reg_.ReadValue(kLM, "K", "v"), "1");
}

// The reader is more lenient than the writer: it takes CRLF, comments and blank lines. Software
// has no line of its own here and exists because a key below it does.
TEST_F(FileRegistryTest, HandEditedStoreWithCommentsAndCrlfReads) {
    WriteText(reg_.StorePath(kLM),
             "morvadel-registry 1\r\n# settings\r\n\r\n[Software\\Pellacor]\r\nA=1\r\nend\r\n");
    EXPECT_EQ(reg_.ReadValue(kLM, "Software\\Pellacor", "A"), "1");
    EXPECT_TRUE(reg_.KeyExists(kLM, "Software"));
}

TEST(FileRegistryUnwritable, StoreThatCannotBeCreatedRefusesWrites) {
    TempFolder dir{"platform"};
    WriteText(dir / "file", "not a folder");
    // A regular file stands where a folder would be needed, so the store cannot be created
    // whatever rights the user has.
    FileRegistry reg((dir / "file/morvadel").string());
    EXPECT_FALSE(reg.WriteValue(kLM, "K", "v", "1"));
    EXPECT_FALSE(reg.CreateKey(kCR, "K"));
    EXPECT_FALSE(reg.KeyExists(kLM, "K"));
    EXPECT_EQ(reg.ReadValue(kLM, "K", "v"), std::nullopt);
}

// The replacement file cannot be made (here: a folder is in its place, which stops
// root too): the write fails and the old store stays whole.
TEST_F(FileRegistryTest, FailedReplacementKeepsTheOldStore) {
    ASSERT_TRUE(reg_.WriteValue(kLM, "K", "v", "old"));
    std::string before = ReadText(reg_.StorePath(kLM));
    // The new contents go to a file named like the store plus ".new" before they take its place,
    // so a folder of that name blocks the write at its first step.
    ASSERT_TRUE(std::filesystem::create_directory(reg_.StorePath(kLM) + ".new"));
    EXPECT_FALSE(reg_.WriteValue(kLM, "K", "v", "new"));
    EXPECT_EQ(ReadText(reg_.StorePath(kLM)), before);
    // The same instance must not go on serving the value it failed to save.
    EXPECT_EQ(reg_.ReadValue(kLM, "K", "v"), "old");
}

// Permissions do not bind root, so as root the check runs in a child that has become
// an unprivileged user owning the folder.
TEST_F(FileRegistryTest, ReadOnlyFolderRefusesWritesButReads) {
    ASSERT_TRUE(reg_.WriteValue(kLM, "K", "v", "1"));
    constexpr uid_t kNobody = 65534;
    bool root = ::geteuid() == 0;
    if (root) {
        // The iterator visits what is inside the folder but not the folder itself, which is why
        // that gets its own chown below.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path()))
            ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(dir_.Path().c_str(), kNobody, kNobody), 0);
    }
    // 0500 lets the owner list and enter the folder but not create or rename files in it, which
    // replacing a store needs.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0500), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, since without root the process may no longer set it. Exit
        // code 2 tells a failed switch of user from a failed check, which gives 1.
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        FileRegistry reg(dir_.Path().string());
        bool ok = !reg.WriteValue(kLM, "K", "v", "2") && !reg.CreateKey(kCR, "New") &&
                  !reg.DeleteKey(kLM, "K") && reg.ReadValue(kLM, "K", "v") == "1";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir_.Path().c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(reg_.ReadValue(kLM, "K", "v"), "1");
}

// Walks down the order of precedence: MORVADEL_REGISTRY_DIR first, with a trailing slash dropped,
// then morvadel under XDG_CONFIG_HOME, then .config/morvadel under HOME. A relative
// XDG_CONFIG_HOME is passed over. The two SystemRegistry writes land in different folders, so the
// environment counts at the time of the call and not just once.
TEST(FileRegistryFolder, FollowsTheEnvironment) {
    TempFolder dir{"platform"};
    ::setenv("MORVADEL_REGISTRY_DIR", (dir / "reg/").c_str(), 1);
    EXPECT_EQ(RegistryDir(), (dir / "reg").string());
    ASSERT_TRUE(SystemRegistry().WriteValue(kLM, "K", "v", "1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "reg/HKEY_LOCAL_MACHINE.reg"));
    // A folder the registry creates is open to its owner alone (0700).
    EXPECT_EQ(std::filesystem::status(dir / "reg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    ::unsetenv("MORVADEL_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    EXPECT_EQ(RegistryDir(), (dir / "config/morvadel").string());
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    EXPECT_EQ(RegistryDir(), (dir / "home/.config/morvadel").string());
    ASSERT_TRUE(SystemRegistry().WriteValue(kCR, "K", "v", "1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "home/.config/morvadel/HKEY_CLASSES_ROOT.reg"));
}

// Two processes write 200 distinct values each at the same time; none is lost.
TEST_F(FileRegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kEach = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // Each child opens its own registry on the same folder. Every write replaces the
            // shared file, so a process that saved contents it had read before the other's last
            // write would drop that write.
            FileRegistry reg(dir_.Path().string());
            bool ok = true;
            // ok comes last in the expression so that WriteValue still runs after an earlier
            // failure.
            for (int i = 0; i < kEach; ++i)
                ok = reg.WriteValue(kLM, "Shared\\W" + std::to_string(c),
                                    "V" + std::to_string(i), std::to_string(i * 7)) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(reg_.ReadValue(kLM, "Shared\\W" + std::to_string(c), "V" + std::to_string(i)),
                      std::to_string(i * 7))
                << c << " " << i;
}

// A writer of large values killed at random moments leaves the old or the new store.
// The child reports each finished write on a pipe, so that the kill lands at a random
// point inside one of its later writes whatever the disk's speed.
TEST_F(FileRegistryTest, KilledWriterLeavesAWholeStore) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kBig = 256u << 10;
    ASSERT_TRUE(reg_.WriteValue(kLM, "Keep", "v", "kept"));
    // The fixed seed repeats the same choices on each run, though the moment of the kill still
    // depends on timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            FileRegistry reg(dir_.Path().string());
            for (unsigned gen = 0;; ++gen) {
                // Each generation is one letter repeated, with a varying length: generation 27 is
                // 262171 times 'b'. A mix of two generations would therefore show as a second
                // letter.
                std::string big(kBig + gen % 1000, static_cast<char>('a' + gen % 26));
                reg.WriteValue(kLM, "Big", "v", big);
                // The remainder limits this to 50 subkeys, so the store does not keep growing
                // while the child runs.
                reg.WriteValue(kLM, "Big\\Gen" + std::to_string(gen % 50), "g", big.substr(0, 99));
                char byte = 1;
                if (::write(done[1], &byte, 1) != 1) ::_exit(1);
            }
        }
        ::close(done[1]);
        char byte;
        auto previous = Clock::now(), last = previous;
        // Waits for two to four reports. At least two are needed, so that last - previous spans
        // one full pass of the child's loop.
        for (int writes = 0, want = 2 + static_cast<int>(random() % 3); writes < want; ++writes) {
            // The parent has closed its own write end, so if the child dies early, read returns 0
            // and the test fails instead of waiting for ever.
            ASSERT_EQ(::read(done[0], &byte, 1), 1);
            previous = last;
            last = Clock::now();
        }
        auto period = std::chrono::duration_cast<std::chrono::microseconds>(last - previous);
        // Sleeps between zero and one whole period; the + 1 also prevents a division by zero when
        // the period rounds to 0.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (period.count() + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(done[0]);

        // reg_ has to notice that another process replaced the file, and must find it complete
        // after each kill. Big is certain to exist, as the child reported finished writes before
        // it was killed.
        ASSERT_EQ(reg_.State(kLM), FileRegistry::StoreState::Valid) << "round " << round;
        EXPECT_EQ(reg_.ReadValue(kLM, "Keep", "v"), "kept");
        auto big = reg_.ReadValue(kLM, "Big", "v");
        ASSERT_TRUE(big.has_value());
        ASSERT_GE(big->size(), kBig);
        EXPECT_EQ(big->find_first_not_of(big->front()), std::string::npos);
    }
    // A lock that outlived its killed holder would make this last write fail or hang.
    EXPECT_TRUE(reg_.WriteValue(kLM, "Keep", "after", "1")) << "no lock left behind";
}

} // namespace
} // namespace morvadel
