// RegisterFileType, BuildCommandLine and DeleteRegKey against a file store in a
// temporary folder.

#include "shell/MyReg.h"

#include "ShellTestSupport.h"
#include "platform/posix/FileRegistry.h"

#include <gtest/gtest.h>

#include <optional>

namespace morvadel {
namespace {

constexpr RegRoot kClasses = RegRoot::HKEY_CLASSES_ROOT;
const std::string kProgram = "/opt/morvadel/bin/morvadel";

// A complete, valid record. The tests change single fields of it, so a different outcome can be
// traced to that change.
TFileAssocInfo PlayInfo() {
    TFileAssocInfo info;
    info.ProgramPath = kProgram;
    info.FileExtension = "fzv";
    info.FileType = "Morvadelfzvfile";
    info.TypeDescription = "Casio FZ Voice file";
    info.IsDefaultVerb = true;
    info.VerbLabel = "Play";
    info.Parameters = "/P";
    info.Verb = "Play";
    info.IconLocation = kProgram + ",0";
    return info;
}

class StoreTest : public ::testing::Test {
protected:
    // Reads the key's unnamed default value, and gives nullopt when there is none.
    std::optional<std::string> Value(const std::string& key) { return store.ReadValue(kClasses, key, ""); }
    // Any write creates a key below the root, so no subkeys there means that nothing was written.
    bool Empty() { return store.SubKeys(kClasses, "").empty(); }

    testing::TempFolder folder;
    FileRegistry store{folder.path()};
};

// ------------------------------------------------------------ one registration

struct RegisterCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*change)(TFileAssocInfo&);
    bool result;
    // key -> its default value; nullopt: the key must not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
};

// The path is quoted even without blanks in it, and so is the %1 placeholder, so a file name with
// blanks stays one argument.
const std::string kCommand = "\"" + kProgram + "\" /P \"%1\"";

// Each case lists the keys its change bears on, and the test looks at those. Parameters are
// trimmed of blanks and control characters at both ends: "  /C \t " becomes /C. When nothing
// remains, a single blank separates the path from "%1" instead of two.
const RegisterCase kRegisterCases[] = {
    {"AllFields", [](TFileAssocInfo&) {}, true,
     {{".fzv", "Morvadelfzvfile"},
      {"Morvadelfzvfile", "Casio FZ Voice file"},
      {"Morvadelfzvfile\\DefaultIcon", kProgram + ",0"},
      {"Morvadelfzvfile\\shell\\Play\\command", kCommand},
      {"Morvadelfzvfile\\shell", "Play"}}},
    {"EightCharacterExtension", [](TFileAssocInfo& i) { i.FileExtension = "abcdefgh"; }, true,
     {{".abcdefgh", "Morvadelfzvfile"}}},
    {"NoIconWritesNoDefaultIconKey", [](TFileAssocInfo& i) { i.IconLocation.clear(); }, true,
     {{".fzv", "Morvadelfzvfile"},
      {"Morvadelfzvfile\\DefaultIcon", std::nullopt},
      {"Morvadelfzvfile\\shell\\Play\\command", kCommand},
      {"Morvadelfzvfile\\shell", "Play"}}},
    {"ParametersTrimmedOfBlanksAndControls", [](TFileAssocInfo& i) { i.Parameters = "  /C \t "; }, true,
     {{"Morvadelfzvfile\\shell\\Play\\command", "\"" + kProgram + "\" /C \"%1\""}}},
    {"EmptyParametersGiveOneBlank", [](TFileAssocInfo& i) { i.Parameters = " "; }, true,
     {{"Morvadelfzvfile\\shell\\Play\\command", "\"" + kProgram + "\" \"%1\""}}},
    {"ProgramPathWithBlanksIsQuoted",
     [](TFileAssocInfo& i) { i.ProgramPath = "C:\\Program Files\\Morvadel\\morvadel.exe"; }, true,
     {{"Morvadelfzvfile\\shell\\Play\\command",
       "\"C:\\Program Files\\Morvadel\\morvadel.exe\" /P \"%1\""}}},
    {"NotDefaultLeavesShellWithoutDefault", [](TFileAssocInfo& i) { i.IsDefaultVerb = false; }, true,
     {{"Morvadelfzvfile\\shell\\Play\\command", kCommand}}},
};

class RegisterTable : public StoreTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTable, WritesExactlyTheKeysAndValues) {
    const RegisterCase& c = GetParam();
    TFileAssocInfo info = PlayInfo();
    c.change(info);
    TFileAssocInfo copy = info;
    EXPECT_EQ(RegisterFileType(store, info), c.result);
    EXPECT_EQ(info.FileExtension, copy.FileExtension);   // the caller's record is untouched
    for (const auto& [key, value] : c.expected) {
        SCOPED_TRACE(key);
        // An entry without a value asks for more than a missing default: the key itself must not
        // exist.
        if (value) {
            EXPECT_EQ(Value(key), value);
        } else {
            EXPECT_FALSE(store.KeyExists(kClasses, key));
        }
    }
    // The shell key does exist here, as the parent of Play\command, but without a default value.
    // The table cannot say this, since nullopt there means that the key is absent.
    if (!info.IsDefaultVerb) {
        EXPECT_EQ(Value("Morvadelfzvfile\\shell"), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterTable, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    void (*change)(TFileAssocInfo&);
};

// Each case spoils one field. A backslash separates key levels, so the extension a\b would end up
// as a subkey b below .a rather than as one key.
const RefusedCase kRefusedCases[] = {
    {"EmptyProgramPath", [](TFileAssocInfo& i) { i.ProgramPath.clear(); }},
    {"EmptyExtension", [](TFileAssocInfo& i) { i.FileExtension.clear(); }},
    {"EmptyFileType", [](TFileAssocInfo& i) { i.FileType.clear(); }},
    {"EmptyDescription", [](TFileAssocInfo& i) { i.TypeDescription.clear(); }},
    {"EmptyVerb", [](TFileAssocInfo& i) { i.Verb.clear(); }},
    {"EmptyVerbLabel", [](TFileAssocInfo& i) { i.VerbLabel.clear(); }},
    {"BackslashInExtension", [](TFileAssocInfo& i) { i.FileExtension = "a\\b"; }},
    {"BackslashInFileType", [](TFileAssocInfo& i) { i.FileType = "Morvadel\\fzv"; }},
    {"BackslashInVerb", [](TFileAssocInfo& i) { i.Verb = "Play\\Now"; }},
};

class RefusedTable : public StoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTable, ReturnsFalseAndWritesNothing) {
    TFileAssocInfo info = PlayInfo();
    GetParam().change(info);
    EXPECT_FALSE(RegisterFileType(store, info));
    // A refused record must leave no key at all, so the fields have to be checked before the first
    // write.
    EXPECT_TRUE(Empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTable, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, NineCharacterExtensionThrowsBeforeWriting) {
    TFileAssocInfo info = PlayInfo();
    info.FileExtension = "abcdefghi";
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        RegisterFileType(store, info);
        FAIL() << "no exception";
    } catch (const TooLongExtension& error) {
        EXPECT_STREQ(error.what(), "Too long extension");
    }
    // The length has to be checked before the extension key is written, or a key would remain
    // here.
    EXPECT_TRUE(Empty());
    // Eight characters of two bytes each are still eight characters.
    info.FileExtension = "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
    EXPECT_TRUE(RegisterFileType(store, info));
}

// ------------------------------------------------------------ several registrations

TEST_F(StoreTest, LaterRegistrationsAddVerbsAndKeepTheDefault) {
    EXPECT_TRUE(RegisterFileType(store, PlayInfo()));
    TFileAssocInfo convert = PlayInfo();
    convert.Verb = convert.VerbLabel = "Convert";
    convert.Parameters = "/C";
    // A registration that is not the default must leave the shell key's value alone, so it still
    // names Play afterwards.
    convert.IsDefaultVerb = false;
    EXPECT_TRUE(RegisterFileType(store, convert));
    EXPECT_EQ(Value("Morvadelfzvfile\\shell"), "Play");
    EXPECT_EQ(Value("Morvadelfzvfile\\shell\\Play\\command"), kCommand);
    EXPECT_EQ(Value("Morvadelfzvfile\\shell\\Convert\\command"), "\"" + kProgram + "\" /C \"%1\"");
}

TEST_F(StoreTest, LastDescriptionAndPointerWin) {
    // The extension already belongs to another program; registering it takes the pointer over
    // without asking.
    ASSERT_TRUE(store.WriteValue(kClasses, ".w00", "", "OtherProgram.Wave"));
    TFileAssocInfo first = PlayInfo();
    first.FileExtension = "txw";
    first.FileType = "Morvadeltxwfile";
    first.TypeDescription = "Yamaha TX16W file";
    // Both records share one file type, so the second registration rewrites its description, while
    // .txw keeps pointing to it.
    TFileAssocInfo second = first;
    second.FileExtension = "w00";
    second.TypeDescription = "Yamaha TX16W file (Typhoon)";
    EXPECT_TRUE(RegisterFileType(store, first));
    EXPECT_TRUE(RegisterFileType(store, second));
    EXPECT_EQ(Value("Morvadeltxwfile"), "Yamaha TX16W file (Typhoon)");
    EXPECT_EQ(Value(".txw"), "Morvadeltxwfile");
    EXPECT_EQ(Value(".w00"), "Morvadeltxwfile");
}

TEST_F(StoreTest, FailedWriteStopsAndKeepsWhatWasWritten) {
    // Here the write of Morvadelfzvfile\shell\Play\command is the one that fails. The extension,
    // description and icon come before it and stay, as nothing is rolled back; the default verb
    // comes after it and is never written.
    testing::RefusingRegistry refusing(store, "\\shell\\");
    EXPECT_FALSE(RegisterFileType(refusing, PlayInfo()));
    EXPECT_EQ(Value(".fzv"), "Morvadelfzvfile");
    EXPECT_EQ(Value("Morvadelfzvfile\\DefaultIcon"), kProgram + ",0");
    EXPECT_FALSE(store.KeyExists(kClasses, "Morvadelfzvfile\\shell"));
}

TEST(BuildCommandLine, QuotesThePathAndThePlaceholder) {
    EXPECT_EQ(BuildCommandLine("/P", "/usr/bin/morvadel"), "\"/usr/bin/morvadel\" /P \"%1\"");
    EXPECT_EQ(BuildCommandLine("", "/usr/bin/morvadel"), "\"/usr/bin/morvadel\" \"%1\"");
    // A control character in front and the line break at the end are stripped along with blanks.
    EXPECT_EQ(BuildCommandLine("\x01/S\r\n", "a"), "\"a\" /S \"%1\"");
    // A quote in the path is escaped, and backslashes before it or the end are doubled.
    EXPECT_EQ(BuildCommandLine("/P", "/a\"b"), "\"/a\\\"b\" /P \"%1\"");
    // Without the doubling, the final backslash would escape the closing quote and the path would
    // run on into the switch.
    EXPECT_EQ(BuildCommandLine("/P", "C:\\dir\\"), "\"C:\\dir\\\\\" /P \"%1\"");
    // Backslashes that do not stand before a quote or the end stay single.
    EXPECT_EQ(BuildCommandLine("/P", "C:\\dir\\x"), "\"C:\\dir\\x\" /P \"%1\"");
}

// ------------------------------------------------------------ DeleteRegKey

TEST_F(StoreTest, DeleteRegKeyRemovesTheWholeSubtreeOnly) {
    // T2 and Tx only share their first letter with T. Deleting by a bare text prefix would take
    // them along, so the match has to end at a key separator.
    for (const char* key : {"T\\shell\\Play\\command", "T\\shell\\Convert\\command", "T\\DefaultIcon",
                            "T2\\shell", "Tx"})
        ASSERT_TRUE(store.WriteValue(kClasses, key, "", "v"));
    // A named value directly on the key must not keep it from being deleted.
    ASSERT_TRUE(store.WriteValue(kClasses, "T", "named", "v"));
    EXPECT_TRUE(DeleteRegKey(store, kClasses, "T"));
    EXPECT_FALSE(store.KeyExists(kClasses, "T"));
    EXPECT_TRUE(store.KeyExists(kClasses, "T2\\shell"));
    EXPECT_TRUE(store.KeyExists(kClasses, "Tx"));
}

TEST_F(StoreTest, DeleteRegKeyOnMissingKeyOrRootIsFalseAndChangesNothing) {
    ASSERT_TRUE(store.WriteValue(kClasses, ".fzv", "", "Morvadelfzvfile"));
    // Comparing the stored file's text catches changes that a check of single keys would miss.
    std::string before = testing::ReadText(store.StorePath(kClasses));
    EXPECT_FALSE(DeleteRegKey(store, kClasses, ".wav"));
    // The parent key exists but this subkey does not, and the parent must survive the attempt.
    EXPECT_FALSE(DeleteRegKey(store, kClasses, ".fzv\\shell"));
    // An empty key means the root itself, and deleting that would empty the whole store, so it is
    // refused.
    EXPECT_FALSE(DeleteRegKey(store, kClasses, ""));
    EXPECT_EQ(testing::ReadText(store.StorePath(kClasses)), before);
}

TEST_F(StoreTest, DeleteRegKeyIsFalseWhenAKeyCannotBeDeleted) {
    ASSERT_TRUE(store.WriteValue(kClasses, "T\\shell\\Play\\command", "", "x"));
    // The refusal sits two levels below T, so the failure has to be passed up through shell for
    // the call on T to return false.
    testing::RefusingRegistry refusing(store, "Play");
    EXPECT_FALSE(DeleteRegKey(refusing, kClasses, "T"));
    EXPECT_TRUE(store.KeyExists(kClasses, "T\\shell\\Play"));
}

} // namespace
} // namespace morvadel
