// Command lines that `receive` and `send` refuse as usage errors (status 2), before any
// port is touched; these need no MIDI service.

#include "Harness.h"

#include <cctype>

namespace morvadel::testing {
namespace {

class CliUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliUsage, ExitsWith2AndShowsTheUsage) {
    TempFolder dir("transfer");
    ProcessResult result = RunCli(GetParam(), dir.Path(), std::chrono::seconds(20));
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("usage: morvadel-cli "), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
}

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
        std::string name = std::to_string(info.index);
        for (const auto& arg : info.param)
            for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
} // namespace morvadel::testing
