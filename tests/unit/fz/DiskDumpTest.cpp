// Files of an FZ disk and dump files: extracting gives the file a receiver writes for
// the same dump; adding a dump file puts the same blocks and counts on the disk.

#include "fz/DiskDump.h"
#include "tests/unit/fz/DiskTestImages.h"

#include <gtest/gtest.h>

namespace morvadel::fz {
namespace {

using namespace disktest;

struct Kind {
    const char* label;
    int type;
    int banks, voices, waves;   // as on disk and in the dump header
    int blocks;
    const char* name;           // the directory name it gets
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.label; }

//! Blocks with the name the data carry for the kind.
Bytes KindBlocks(const Kind& k) {
    Bytes blocks = Blocks(k.blocks, k.type + 11);
    if (k.type == 1) PutText(blocks, 0xB2, k.name);
    if (k.type == 2) PutText(blocks, 0x282, k.name);
    return blocks;
}

class DiskDumpKind : public ::testing::TestWithParam<Kind> {};

TEST_P(DiskDumpKind, ExtractGivesTheReceivedFileAndAddGivesTheBlocksBack) {
    const Kind& k = GetParam();
    Bytes blocks = KindBlocks(k);
    Bytes disk = EmptyDisk();
    PutFile(disk, 0, k.name, k.type, {{2, 2 + k.blocks}}, k.banks, k.voices, k.waves, blocks);
    DiskImage image = DiskImage::Parse(disk);

    const Bytes dump = DiskFileToDumpFile(image, image.Files()[0]);
    EXPECT_EQ(dump, DumpFile(blocks, k.type, k.banks, k.voices, k.waves));

    // Back onto a disk the header's place holds zeros again, as padding does.
    DiskContent content = DumpFileToDiskContent(dump, "fallback");
    Bytes expected = blocks;
    std::fill(expected.begin() + 999, expected.begin() + 1016, 0);
    EXPECT_EQ(content.blocks, expected);
    EXPECT_EQ(content.type, k.type);
    EXPECT_EQ(content.counts.banks, k.banks);
    EXPECT_EQ(content.counts.voices, k.voices);
    EXPECT_EQ(content.counts.waveBlocks, k.waves);
    EXPECT_EQ(std::string(content.name.begin(), content.name.end()), (std::string(k.name) + "            ").substr(0, 12));

    DiskImage other = DiskImage::Format(*MakeDiskName("OTHER"));
    const DiskFile& added = other.Add(content.name, content.type, content.counts, content.blocks);
    EXPECT_EQ(DiskFileToDumpFile(other, added), dump);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiskDumpKind, ::testing::Values(
    Kind{"Voice", 1, 0, 1, 3, 4, "KICK 1"},
    Kind{"Bank", 2, 1, 5, 6, 1 + 2 + 6, "STRINGS"},
    Kind{"Full", 0, 2, 9, 20, 2 + 3 + 20, "FULL-DATA-FZ"},
    Kind{"FullWithoutBanks", 0, 0, 1, 2, 1 + 2, "FULL-DATA-FZ"},
    Kind{"Effect", 3, 0, 0, 0, 1, "fallback"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DiskDump, CountsTheTypeFixesAndNamesItsDataLacks) {
    // A voice file from the voice saver may say 0 voices; on disk a voice counts 0, 1, W.
    Bytes voice = DumpFile(Blocks(3, 0), 1, 1, 0, 2);
    std::fill(voice.begin() + 0xB2, voice.begin() + 0xBE, 0);
    DiskContent content = DumpFileToDiskContent(voice, "my-kick\x01 voice.fzv");
    EXPECT_EQ(content.counts.banks, 0);
    EXPECT_EQ(content.counts.voices, 1);
    EXPECT_EQ(content.counts.waveBlocks, 2);
    EXPECT_EQ(std::string(content.name.begin(), content.name.end()), "my-kick_ voi");

    // A name with zero bytes keeps its characters; the zeros become blanks.
    Bytes named = DumpFile(Blocks(1, 0), 1, 0, 1, 0);
    PutText(named, 0xB2, "AB");
    named[0xB4] = 0;
    named[0xB5] = 0;
    const DiskName name = DumpFileToDiskContent(named, "x").name;
    EXPECT_EQ(std::string(name.begin(), name.end()), "AB          ");
}

TEST(DiskDump, RefusesWhatNoDiskFileHolds) {
    struct Case {
        const char* label;
        Bytes file;
        const char* message;
    };
    Bytes cut = DumpFile(Blocks(4, 0), 1, 0, 1, 3);
    cut.resize(3 * 1024);
    const Case cases[] = {
        {"no header", Blocks(2, 0), "no dump file header"},
        {"too short for a header", Bytes(1015, 0), "no dump file header"},
        {"cut short", cut, "cut short: 3072 bytes, its header says 4096"},
        {"size against counts", DumpFile(Blocks(4, 0), 1, 0, 1, 2), "its size is 4 kilobytes, its counts make 3"},
        {"unknown type", DumpFile(Blocks(1, 0), 4, 0, 0, 0), "unknown dump type 4"},
        {"long effect", DumpFile(Blocks(3, 0), 3, 0, 0, 2), "an effect file is one"},
        {"empty full dump", DumpFile(Blocks(2, 0), 0, 0, 0, 0), "size is 2 kilobytes, its counts make 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            DumpFileToDiskContent(c.file, "x");
            ADD_FAILURE() << "accepted";
        } catch (const DiskError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A file longer than its header says gives the blocks the header counts.
    Bytes longer = DumpFile(Blocks(2, 0), 1, 0, 1, 1);
    longer.resize(5000, 0xEE);
    EXPECT_EQ(DumpFileToDiskContent(longer, "x").blocks.size(), 2048u);
}

TEST(DiskDump, ExtractRefusesFilesNoDumpCarries) {
    Bytes disk = EmptyDisk();
    PutFile(disk, 0, "PROGRAM", 5, {{2, 4}}, 0, 0, 2, Blocks(2, 0));
    PutFile(disk, 1, "FULL-DATA-FZ", 0, {{5, 8}}, 1, 4, 100, Blocks(3, 0));
    PutFile(disk, 2, "FULL-DATA-FZ", 0, {{9, 12}}, 1, 4, 100, Blocks(3, 0));
    disk[1024 + 2 * 16 + 13] = 1;
    DiskImage image = DiskImage::Parse(disk);
    const char* messages[] = {"type 5, which no dump carries", "first disk of a full dump saved on two disks",
                              "second disk of a full dump saved on two disks"};
    for (int i = 0; i < 3; ++i) {
        try {
            DiskFileToDumpFile(image, image.Files()[static_cast<std::size_t>(i)]);
            ADD_FAILURE() << "accepted file " << i + 1;
        } catch (const DiskError& e) {
            EXPECT_NE(std::string(e.what()).find(messages[i]), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace morvadel::fz
