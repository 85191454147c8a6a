// An image's file taken off as a dump file, loaded into fzsim, received from it over
// MIDI by morvadel-cli, and put on a new image: the new image holds the same blocks
// and counts. The padding at 999..1015 of the first block holds zeros here, as
// writers leave it; a dump file keeps its header there, so other bytes would not come
// back.

#include "tests/integration/transfer/Harness.h"
#include "tests/unit/fz/DiskTestImages.h"

namespace morvadel::testing {
namespace {

using namespace fz::disktest;

struct Kind {
    const char* label;
    int type;
    int banks, voices, waves;
    const char* name;           // the directory name, from the data where it has one
    const char* type_;          // for --type
    std::vector<std::string> (*fzOption)(const std::string& file);
    std::vector<std::string> receiveRange;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.label; }

class DiskRoundTrip : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { MORVADEL_REQUIRE_JACK(); }
    TempFolder folder_{"disk"};
    fs::path dir_ = folder_.Path();
};

TEST_P(DiskRoundTrip, ImageToFzsimAndBackGivesTheSameBlocks) {
    const Kind& k = GetParam();
    const int blocks = k.type == 0 ? k.banks + (k.voices + 3) / 4 + k.waves
                       : k.type == 2 ? 1 + (k.voices + 3) / 4 + k.waves
                                     : 1 + k.waves;
    Bytes content = Blocks(blocks, 21 + k.type);
    std::fill(content.begin() + 999, content.begin() + 1016, 0);
    if (k.type == 1) PutText(content, 0xB2, k.name);
    if (k.type == 2) PutText(content, 0x282, k.name);
    Bytes original = EmptyDisk("ROUND TRIP");
    PutFile(original, 0, k.name, k.type, {{2, 2 + blocks}}, k.banks, k.voices, k.waves, content);
    WriteBytes(dir_ / "original.img", original);

    const fs::path dump = dir_ / (std::string("taken") + (k.type == 0 ? ".fzf" : k.type == 1 ? ".fzv" : k.type == 2 ? ".fzb" : ".fze"));
    ProcessResult extract = RunCli({"disk", "extract", (dir_ / "original.img").string(), "1", dump.string()}, dir_);
    ASSERT_EQ(extract.status, 0) << extract.Describe();

    const fs::path received = dir_ / "received";
    Exchange exchange = RunExchange(
        dir_, k.fzOption(dump.string()),
        [&](const FzSimProcess& fz) {
            std::vector<std::string> args{"receive", "--type", k.type_};
            args.insert(args.end(), k.receiveRange.begin(), k.receiveRange.end());
            args.insert(args.end(), {"--in", fz.OutPort(), "--out", fz.InPort(), "--dir", received.string()});
            return args;
        },
        [&] {
            fs::remove_all(received);
            fs::create_directories(received);
        });
    ASSERT_EQ(exchange.result.status, 0) << exchange.result.Describe();
    std::vector<std::string> names = FileNames(received);
    ASSERT_EQ(names.size(), 1u);
    // What came over MIDI is the dump file that was taken off the image.
    EXPECT_TRUE(FileHolds(received / names[0], ReadBytes(dump)));

    ProcessResult format = RunCli({"disk", "format", (dir_ / "copy.img").string(), "--name", "ROUND TRIP"}, dir_);
    ASSERT_EQ(format.status, 0) << format.Describe();
    ProcessResult add = RunCli({"disk", "add", (dir_ / "copy.img").string(), (received / names[0]).string()}, dir_);
    ASSERT_EQ(add.status, 0) << add.Describe();
    Bytes copy = ReadBytes(dir_ / "copy.img");
    if (k.type == 3) {
        // An effect dump carries no name: the new file is named after the received file.
        ASSERT_EQ(copy.size(), original.size());
        std::copy_n(original.begin() + 1024, 12, copy.begin() + 1024);
    }
    EXPECT_TRUE(SameBytes(copy, original));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiskRoundTrip, ::testing::Values(
    Kind{"Voice", 1, 0, 1, 6, "ROUND VOICE", "voice",
         [](const std::string& f) { return std::vector<std::string>{"--voice", "3=@" + f}; }, {"--from", "3", "--to", "3"}},
    Kind{"Bank", 2, 1, 6, 4, "ROUND BANK", "bank",
         [](const std::string& f) { return std::vector<std::string>{"--bank", "2=@" + f}; }, {"--from", "2", "--to", "2"}},
    Kind{"Full", 0, 2, 5, 9, "FULL-DATA-FZ", "full",
         [](const std::string& f) { return std::vector<std::string>{"--full", "@" + f}; }, {}},
    Kind{"Effect", 3, 0, 0, 0, "EFFECT", "effect",
         [](const std::string& f) { return std::vector<std::string>{"--effect", "@" + f}; }, {}}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace morvadel::testing
