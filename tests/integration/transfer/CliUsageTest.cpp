// Command lines that `receive` and `send` refuse as usage errors (status 2), before any
// port is touched; these need no MIDI service.

#include "Harness.h"

#include <cctype>

namespace morvadel::testing {
namespace {

// The parameter is the argument list without the program itself, which RunCli puts in front.
class CliUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliUsage, ExitsWith2AndShowsTheUsage) {
    // The working folder starts without a.fzv or b.fzv, so the send rows must be refused for their
    // arguments and not for a file that cannot be read.
    TempFolder dir("transfer");
    ProcessResult result = RunCli(GetParam(), dir.Path(), std::chrono::seconds(20));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("usage: morvadel-cli "), std::string::npos) << result.err;
    // The usage belongs on stderr here; stdout stays empty so that a caller reading it does not
    // take the text for a result.
    EXPECT_TRUE(result.out.empty());
}

// Each row is meant to break one rule and be valid otherwise, so a new row should do the same, or
// it no longer shows which check refused it. Among them are a range without its end, a range
// running backwards from 3 to 2, and channels 17 and 0, just outside the MIDI channels 1 to 16.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(
        std::vector<std::string>{"receive", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "drums", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "voice", "--from", "1", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "voice", "--from", "3", "--to", "2", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "bank", "--from", "1", "--to", "9", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "full", "--from", "1", "--to", "2", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "voice", "--channel", "17", "--in", "0", "--out", "0"},
        std::vector<std::string>{"receive", "--type", "voice", "--in", "0"},
        std::vector<std::string>{"receive", "--type", "voice", "--in", "0", "--out", "0", "--bogus", "1"},
        std::vector<std::string>{"send", "--in", "0", "--out", "0"},
        std::vector<std::string>{"send", "a.fzv", "b.fzv", "--in", "0", "--out", "0"},
        std::vector<std::string>{"send", "a.fzv", "--to", "x", "--in", "0", "--out", "0"},
        std::vector<std::string>{"send", "a.fzv", "--channel", "0", "--in", "0", "--out", "0"},
        std::vector<std::string>{"send", "a.fzv", "--out", "0"}),
    [](const auto& info) {
        // Test names must be unique and may hold only letters, digits and underscores. The index
        // makes them unique, and other characters become underscores: the first row is named
        // 0receive__in0__out0.
        std::string name = std::to_string(info.index);
        for (const auto& arg : info.param)
            for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// What the program says about a wrong or a helpful command line.
struct ExplainCase {
    // Becomes the test's name, so it must be unique in the table and hold only letters and digits.
    const char* label;
    std::vector<std::string> args;
    // Entries of the form NAME=value, added to the environment of this one run.
    std::vector<std::string> env;
    int status;
    const char* out;   // found in stdout ("" = stdout empty)
    const char* err;   // found in stderr ("" = stderr empty)
};

// GoogleTest finds this through the namespace of ExplainCase and prints the label; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const ExplainCase& c, std::ostream* os) { *os << c.label; }

class CliExplains : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(CliExplains, SaysWhatWasWrongOrPrintsTheUsage) {
    const ExplainCase& c = GetParam();
    TempFolder dir("transfer");
    ProcessResult result = RunCli(c.args, dir.Path(), std::chrono::seconds(20), {}, c.env);
    EXPECT_EQ(result.status, c.status) << result.err;
    // An empty text is found in every string, so "" needs a comparison of its own to mean that the
    // stream stayed empty.
    if (*c.out)
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    else
        EXPECT_EQ(result.out, "");
    if (*c.err)
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    else
        EXPECT_EQ(result.err, "");
}

// Help that was asked for goes to stdout with status 0, and a wrong command line to stderr with
// status 2. The unknown MIDI system comes with a correct command line, hence status 1. The ports
// row names a JACK server that should not exist and forbids starting one; having no MIDI system is
// no failure there, and both streams carry text.
INSTANTIATE_TEST_SUITE_P(
    Table, CliExplains,
    ::testing::Values(
        ExplainCase{"Help", {"--help"}, {}, 0, "  morvadel-cli receive --type", ""},
        ExplainCase{"CommandHelp", {"send", "--help"}, {}, 0, "usage: morvadel-cli send FILE", ""},
        ExplainCase{"FileCommandHelp", {"info", "--help"}, {}, 0, "usage: morvadel-cli info FILE", ""},
        ExplainCase{"UnknownCommand", {"recieve", "--type", "voice"}, {}, 2, "",
                    "morvadel-cli: unknown command recieve\nusage:"},
        ExplainCase{"UnknownOption", {"receive", "--type", "voice", "--in", "0", "--out", "0", "--bogus", "1"}, {},
                    2, "", "morvadel-cli receive: unknown option --bogus\nusage: morvadel-cli receive"},
        ExplainCase{"MissingValue", {"send", "a.fzv", "--in", "0", "--out"}, {}, 2, "",
                    "morvadel-cli send: --out needs a value\nusage: morvadel-cli send"},
        ExplainCase{"BadValue", {"receive", "--type", "drums", "--in", "0", "--out", "0"}, {}, 2, "",
                    "morvadel-cli receive: --type drums: must be full, voice, bank or effect"},
        ExplainCase{"UnknownMidiApi", {"receive", "--type", "voice", "--in", "0", "--out", "0"},
                    {"MORVADEL_MIDI_API=coremidi"}, 1, "",
                    "MORVADEL_MIDI_API=coremidi names no MIDI system this program knows; the accepted "
                    "values are: alsa"},
        ExplainCase{"PortsWithoutAnyMidiSystem", {"ports"}, {"JACK_DEFAULT_SERVER=morvadel-none-here", "JACK_NO_START_SERVER=1"},
                    0, "MIDI in:", "No MIDI system found"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace morvadel::testing
