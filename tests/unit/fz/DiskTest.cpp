// FZ disk images: images built by hand read back; images written here checked field by
// field; each refusal with the smallest image that shows it.

#include "fz/Disk.h"
#include "tests/unit/fz/DiskTestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace morvadel::fz {
namespace {

using namespace disktest;

// Checks reading, writing, adding and removing on FZ disk images. Images laid out by hand go
// through DiskImage::Parse, and the files, runs, counts and warnings that come back are compared;
// images made with Format, Add and Remove are compared with hand-laid bytes. Damaged images must
// end in a DiskError whose text holds a given fragment, and a refused Add must leave the bytes as
// they were. Parsed passes a warning list through, so a test can tell a tolerated oddity from a
// refusal. The last tests go through real files in a temporary folder.
DiskImage Parsed(const Bytes& bytes, std::vector<std::string>* warnings = nullptr) {
    return DiskImage::Parse(bytes, warnings);
}

std::vector<std::uint16_t> Sectors(int first, int last) {
    std::vector<std::uint16_t> s;
    for (int i = first; i <= last; ++i) s.push_back(static_cast<std::uint16_t>(i));
    return s;
}

TEST(DiskFormat, WritesTheEmptyDiskByteForByte) {
    DiskImage image = DiskImage::Format(*MakeDiskName("MY SOUNDS"));
    EXPECT_EQ(image.Bytes(), EmptyDisk("MY SOUNDS"));
    EXPECT_EQ(image.Name(), "MY SOUNDS");
    EXPECT_TRUE(image.Files().empty());
    EXPECT_EQ(image.FreeSectors(), 1278);
    // 1,280 sectors less the system sector and the directory leave 1,278; one more goes to the
    // head sector a new file needs, so 1,277 can hold data.
    EXPECT_EQ(image.FreeBytes(), 1277u * 1024);

    std::vector<std::string> warnings;
    DiskImage again = Parsed(EmptyDisk("MY SOUNDS"), &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(again.FreeSectors(), 1278);
}

TEST(DiskRead, OneVoiceItsHeadFirstInItsRun) {
    Bytes disk = EmptyDisk();
    Bytes content = Blocks(4, 1);   // the voice block and 3 wave blocks
    // The run 2..6 is five sectors: sector 2 becomes the head and 3..6 take the four blocks, so
    // the file costs one sector more than its content.
    PutFile(disk, 0, "KICK", 1, {{2, 6}}, 0, 1, 3, content);
    std::vector<std::string> warnings;
    DiskImage image = Parsed(disk, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(image.Files().size(), 1u);
    const DiskFile& file = image.Files()[0];
    EXPECT_EQ(file.number, 1);
    EXPECT_EQ(file.Name(), "KICK");
    EXPECT_EQ(file.type, 1);
    EXPECT_EQ(file.headSector, 2);
    EXPECT_EQ(file.content, Sectors(3, 6));
    EXPECT_EQ(file.counts.banks, 0);
    EXPECT_EQ(file.counts.voices, 1);
    EXPECT_EQ(file.counts.waveBlocks, 3);
    EXPECT_EQ(file.Size(), 4096u);
    EXPECT_EQ(image.ReadContent(file), content);
    EXPECT_EQ(image.FreeSectors(), 1278 - 5);
}

// The content list must join the runs in order, and a file's number must come from its directory
// slot and not from its place in Files().
TEST(DiskRead, FullDumpInSplitRunsAfterABlankSlot) {
    Bytes disk = EmptyDisk();
    // A deleted file leaves a blank slot 0 whose other bytes stay; slot 1 is live.
    PutEntry(disk, 0, "OLD", 1, 2);
    disk[1024] = 0;
    Bytes content = Blocks(1 + 1 + 8, 5);   // 1 bank, 2 voices in one block, 8 wave blocks
    PutFile(disk, 1, "FULL-DATA-FZ", 0, {{10, 12}, {20, 25}, {40, 41}}, 1, 2, 8, content);
    std::vector<std::string> warnings;
    DiskImage image = Parsed(disk, &warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(image.Files().size(), 1u);
    const DiskFile& file = image.Files()[0];
    EXPECT_EQ(file.number, 2);
    EXPECT_EQ(file.runs.size(), 3u);
    // Sector 10 is the head, so the runs give 2, 6 and 2 content sectors, room for the ten blocks.
    std::vector<std::uint16_t> expected = {11, 12, 20, 21, 22, 23, 24, 25, 40, 41};
    EXPECT_EQ(file.content, expected);
    EXPECT_EQ(image.ReadContent(file), content);
    EXPECT_EQ(image.FileNumber(1), nullptr);
    EXPECT_EQ(image.FileNumber(2), &file);
}

TEST(DiskRead, NearlyFullDiskAndWhatStillFits) {
    Bytes disk = EmptyDisk();
    // 1,275 wave blocks, one bank and one voice block: the largest full dump, 1,278 sectors
    // with its head; here 2 fewer wave blocks leave room for exactly one effect file.
    Bytes content = Blocks(1 + 1 + 1273, 9);
    PutFile(disk, 0, "FULL-DATA-FZ", 0, {{2, 1277}}, 1, 1, 1273, content);
    DiskImage image = Parsed(disk);
    EXPECT_EQ(image.FreeSectors(), 2);
    EXPECT_EQ(image.ReadContent(image.Files()[0]), content);

    Bytes before = image.Bytes();
    // One voice block and one wave block need three sectors with the head, one more than are left.
    EXPECT_THROW(image.Add(*MakeDiskName("TOO BIG"), 1, {0, 1, 1}, Blocks(2, 0)), DiskError);
    EXPECT_EQ(image.Bytes(), before);
    image.Add(*MakeDiskName("FX"), 3, {0, 0, 0}, Blocks(1, 3));
    EXPECT_EQ(image.FreeSectors(), 0);
    ASSERT_EQ(image.Files().size(), 2u);
    EXPECT_EQ(image.Files()[1].headSector, 1278);
    EXPECT_EQ(image.Files()[1].content, Sectors(1279, 1279));
}

TEST(DiskRead, AcceptsWhatOtherWritersDoWithAWarning) {
    struct Case {
        const char* label;
        std::function<void(Bytes&)> change;
        const char* warning;
        std::vector<std::uint16_t> content;   // what is then read as the file's content
    };
    // Each change bends one thing in a valid voice at sectors 2..4. The table takes 1,280 bits,
    // 160 bytes from 0x080, so it ends at 0x120, where the zeros of the fourth case begin. In the
    // swapped case the head holds 1 at 1018 and 0 at 1020, which as written would be one bank and
    // no voice. In the last case the run 2..5 gives three content sectors where one voice block
    // and one wave block need two.
    const Case cases[] = {
        {"head left out of its runs", [](Bytes& d) { PutHead(d, 2, {{3, 4}}, 0, 1, 1); },
         "head sector is not the first of its runs", {3, 4}},
        {"counts in the swapped order", [](Bytes& d) { PutHead(d, 2, {{2, 4}}, 1, 0, 1); },
         "swapped order", {3, 4}},
        {"content sector free in the table", [](Bytes& d) { MarkUsed(d, 4, false); },
         "marked free in the allocation table", {3, 4}},
        {"zeros past the table", [](Bytes& d) { std::fill(d.begin() + 0x120, d.begin() + 0x400, 0); },
         "not all FF", {3, 4}},
        {"more content than the counts need", [](Bytes& d) { PutHead(d, 2, {{2, 5}}, 0, 1, 1); MarkUsed(d, 5); },
         "the rest is left out", {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes disk = EmptyDisk();
        PutFile(disk, 0, "VOICE", 1, {{2, 4}}, 0, 1, 1, Blocks(2, 2));
        c.change(disk);
        std::vector<std::string> warnings;
        DiskImage image = Parsed(disk, &warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        ASSERT_EQ(image.Files().size(), 1u);
        EXPECT_EQ(image.Files()[0].content, c.content);
        EXPECT_EQ(image.Files()[0].counts.voices, 1);
        // The counts set the length read, not the sector list, so the case with three content
        // sectors gives two blocks as well.
        EXPECT_EQ(image.ReadContent(image.Files()[0]).size(), 2u * kSector);
    }
}

// Three departures at once must still resolve to one reading. As written, the counts 5, 2, 3 would
// need 5 banks, 1 voice block and 3 waves, 9 blocks; the run 3..9 holds 7, which fits 2 banks, 2
// blocks for 5 voices and 3 waves.
TEST(DiskRead, FullDumpOfAWriterThatLeavesTheHeadOutAndSwapsTheCounts) {
    // Head at 2, content from 3, voices before banks at 1018, zeros past the table.
    Bytes disk = EmptyDisk();
    std::fill(disk.begin() + 0x120, disk.begin() + 0x400, 0);
    Bytes content = Blocks(2 + 2 + 3, 4);   // 2 banks, 5 voices, 3 wave blocks
    PutEntry(disk, 0, "FULL-DATA-FZ", 0, 2);
    PutHead(disk, 2, {{3, 9}}, 5, 2, 3);
    for (int s = 2; s <= 9; ++s) MarkUsed(disk, s);
    std::copy(content.begin(), content.end(), disk.begin() + 3 * 1024);
    std::vector<std::string> warnings;
    DiskImage image = Parsed(disk, &warnings);
    ASSERT_EQ(warnings.size(), 3u);
    const DiskFile& file = image.Files()[0];
    // Taken in the written order, 7 blocks would cover the banks and voices but not the waves,
    // just as on the first disk of a pair; the swapped order must win over that reading.
    EXPECT_FALSE(file.firstOfTwoDisks);
    EXPECT_EQ(file.counts.banks, 2);
    EXPECT_EQ(file.counts.voices, 5);
    EXPECT_EQ(image.ReadContent(file), content);
}

// Missing waves are accepted in a full dump as long as its bank and voice blocks are there: 1
// bank, 1 block for 4 voices and 3 waves fill the five content sectors. The directory entry's disk
// byte is 0 here, so the flag has to come from comparing the counts with the content.
TEST(DiskRead, FirstDiskOfATwoDiskSaveIsListedAsSuch) {
    Bytes disk = EmptyDisk();
    // All bank and voice blocks, and 3 of the 500 wave blocks its counts give.
    PutFile(disk, 0, "FULL-DATA-FZ", 0, {{2, 7}}, 1, 4, 500, Blocks(5, 0));
    DiskImage image = Parsed(disk);
    EXPECT_TRUE(image.Files()[0].firstOfTwoDisks);
}

struct Refusal {
    const char* label;
    std::function<void(Bytes&)> change;
    const char* message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class DiskRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DiskRefusal, SaysWhatIsWrong) {
    // One voice at sectors 2..4 to break in one way.
    Bytes disk = EmptyDisk();
    PutFile(disk, 0, "VOICE", 1, {{2, 4}}, 0, 1, 1, Blocks(2, 2));
    // Proves the starting image is good, so that a refusal below can come from the change alone.
    ASSERT_NO_THROW(Parsed(disk));
    GetParam().change(disk);
    try {
        Parsed(disk);
        ADD_FAILURE() << "accepted";
    } catch (const DiskError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Directory entry 0 starts at 1024, with its type at +12, disk at +13 and head at +14.
// ContentShort has sectors 3 and 4 against one voice block and five waves, 6 in all.
// FullDumpWithoutItsVoices has two sectors against 1 bank and 2 blocks for 8 voices, so it cannot
// pass as the first of two disks. RunIntoAnotherHead expects file 2 to be named first, since
// sector 5 is its head and file 1 runs into it. Labels become test names, so they keep to letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Table, DiskRefusal, ::testing::Values(
    Refusal{"PcDiskSize", [](Bytes& d) { d.resize(1474560); }, "1,474,560 bytes (the size of a PC 1.44 MB disk)"},
    Refusal{"OneByteShort", [](Bytes& d) { d.pop_back(); }, "exactly 1,310,720 bytes"},
    Refusal{"Empty", [](Bytes& d) { d.clear(); }, "it is 0 bytes"},
    Refusal{"PcBootSector", [](Bytes& d) { d[0] = 0xEB; d[1] = 0x3C; d[2] = 0x90; d[510] = 0x55; d[511] = 0xAA; },
            "PC boot sector"},
    Refusal{"NoSignature", [](Bytes& d) { d[0x00E] = 0; }, "00 00 02 00"},
    Refusal{"SystemSectorsFree", [](Bytes& d) { MarkUsed(d, 1, false); }, "sectors 0 and 1"},
    Refusal{"UnknownType", [](Bytes& d) { d[1024 + 12] = 6; }, "unknown type 6"},
    Refusal{"ThirdDisk", [](Bytes& d) { d[1024 + 13] = 2; }, "on disk 3"},
    Refusal{"HeadInTheDirectory", [](Bytes& d) { Put16(d, 1024 + 14, 1); }, "head sector 1 of file 1 (VOICE)"},
    Refusal{"HeadPastTheEnd", [](Bytes& d) { Put16(d, 1024 + 14, 1280); }, "head sector 1280"},
    Refusal{"HeadFree", [](Bytes& d) { MarkUsed(d, 2, false); }, "starts at sector 2, which the allocation table marks free"},
    Refusal{"SharedHead", [](Bytes& d) { PutEntry(d, 5, "OTHER", 1, 2); }, "have the same head sector 2"},
    Refusal{"RunPastTheEnd", [](Bytes& d) { PutHead(d, 2, {{2, 1280}}, 0, 1, 1); }, "run 1 of file 1 (VOICE) (sectors 2 to 1280)"},
    Refusal{"RunIntoTheDirectory", [](Bytes& d) { PutHead(d, 2, {{2, 2}, {1, 2}}, 0, 1, 1); }, "(sectors 1 to 2) is outside"},
    Refusal{"RunBackwards", [](Bytes& d) { PutHead(d, 2, {{2, 2}, {4, 3}}, 0, 1, 1); }, "run 2"},
    Refusal{"ChainLoops", [](Bytes& d) { PutHead(d, 2, {{2, 4}, {3, 3}}, 0, 1, 1); }, "loops: sector 3 comes twice"},
    Refusal{"ChainBackToItsHead", [](Bytes& d) { PutHead(d, 2, {{2, 4}, {2, 2}}, 0, 1, 1); }, "loops back to its head sector 2"},
    Refusal{"SectorOfTwoFiles",
            [](Bytes& d) { PutFile(d, 1, "B", 1, {{5, 6}}, 0, 1, 0, Blocks(1, 0)); PutHead(d, 5, {{5, 5}, {4, 4}}, 0, 1, 0); },
            "sector 4 belongs to both file 1 (VOICE) and file 2 (B)"},
    Refusal{"RunIntoAnotherHead",
            [](Bytes& d) { PutFile(d, 1, "B", 1, {{5, 6}}, 0, 1, 0, Blocks(1, 0)); PutHead(d, 2, {{2, 5}}, 0, 1, 2); },
            "sector 5 belongs to both file 2 (B) and file 1 (VOICE)"},
    Refusal{"CountsBeyondTheLimits", [](Bytes& d) { PutHead(d, 2, {{2, 4}}, 0, 1, 1300); }, "beyond 8 banks, 64 voices or 1,277"},
    Refusal{"CountsOfAnotherType", [](Bytes& d) { PutHead(d, 2, {{2, 4}}, 2, 3, 1); }, "do not fit a voice file"},
    Refusal{"ContentShort", [](Bytes& d) { PutHead(d, 2, {{2, 4}}, 0, 1, 5); }, "has 2 sectors of content; its counts (banks 0, voices 1, wave blocks 5) need 6"},
    Refusal{"FullDumpWithoutItsVoices",
            [](Bytes& d) { PutEntry(d, 0, "FULL-DATA-FZ", 0, 2); PutHead(d, 2, {{2, 4}}, 1, 8, 10); }, "need 13"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DiskWrite, AddsAFileAsTheFzDoesFieldByField) {
    DiskImage image = DiskImage::Format(*MakeDiskName("TESTDISK"));
    Bytes content = Blocks(4, 7);
    const DiskFile& file = image.Add(*MakeDiskName("SNARE"), 1, {0, 1, 3}, content);
    EXPECT_EQ(file.number, 1);

    Bytes expected = EmptyDisk();
    PutFile(expected, 0, "SNARE", 1, {{2, 6}}, 0, 1, 3, content);
    // Comparing whole images covers the bytes that the single checks below leave out, such as the
    // high bytes of the counts.
    EXPECT_EQ(image.Bytes(), expected);
    const Bytes& b = image.Bytes();
    // Field by field, for a reader of the failure: entry, head, table.
    EXPECT_EQ(std::string(b.begin() + 1024, b.begin() + 1036), "SNARE       ");
    EXPECT_EQ(b[1024 + 12], 1);
    EXPECT_EQ(b[1024 + 13], 0);
    EXPECT_EQ(b[1024 + 14] | b[1024 + 15] << 8, 2);
    EXPECT_EQ(b[2048] | b[2049] << 8, 2);
    EXPECT_EQ(b[2050] | b[2051] << 8, 6);
    EXPECT_EQ(b[2052] | b[2053] << 8 | b[2054] | b[2055] << 8, 0);
    EXPECT_EQ(b[2048 + 1018], 0);
    EXPECT_EQ(b[2048 + 1020], 1);
    EXPECT_EQ(b[2048 + 1022], 3);
    // Bits count from the lowest: 0x7F marks sectors 0 to 6, the two system sectors, the head and
    // four blocks, and leaves 7 free.
    EXPECT_EQ(b[0x080], 0x7F);
    EXPECT_EQ(b[0x081], 0x00);
}

// Removal must free the sectors and blank the slot, and the next Add must take the lowest free
// slot and sectors even if that splits the file.
TEST(DiskWrite, RemovesAsTheFzDoesAndFillsTheHoleFirst) {
    DiskImage image = DiskImage::Format(*MakeDiskName("TESTDISK"));
    image.Add(*MakeDiskName("A"), 1, {0, 1, 1}, Blocks(2, 1));   // sectors 2..4
    image.Add(*MakeDiskName("B"), 1, {0, 1, 1}, Blocks(2, 2));   // sectors 5..7
    ASSERT_TRUE(image.Remove(1));
    EXPECT_FALSE(image.Remove(1));
    const Bytes& b = image.Bytes();
    EXPECT_EQ(b[1024], 0);                       // only the first byte of the entry goes
    EXPECT_EQ(b[1024 + 12], 1);
    EXPECT_EQ(b[0x080], 0xE3);                   // 0, 1 and 5..7 in use
    EXPECT_EQ(image.Files().size(), 1u);
    EXPECT_EQ(image.Files()[0].number, 2);

    // Five sectors: 2..4 and then past B; the blank slot 1 is taken again.
    Bytes content = Blocks(4, 3);
    const DiskFile& c = image.Add(*MakeDiskName("C"), 1, {0, 1, 3}, content);
    EXPECT_EQ(c.number, 1);
    ASSERT_EQ(c.runs.size(), 2u);
    EXPECT_EQ(c.runs[0].first, 2);
    EXPECT_EQ(c.runs[0].last, 4);
    EXPECT_EQ(c.runs[1].first, 8);
    EXPECT_EQ(c.runs[1].last, 9);
    EXPECT_EQ(image.ReadContent(c), content);
    std::vector<std::string> warnings;
    Parsed(image.Bytes(), &warnings);
    EXPECT_TRUE(warnings.empty());
}

TEST(DiskWrite, ChangesFreedSectorsMarkedFreeByADamagedTable) {
    Bytes disk = EmptyDisk();
    PutFile(disk, 0, "VOICE", 1, {{2, 4}}, 0, 1, 1, Blocks(2, 2));
    MarkUsed(disk, 3, false);
    DiskImage image = Parsed(disk);
    const DiskFile& added = image.Add(*MakeDiskName("NEW"), 3, {0, 0, 0}, Blocks(1, 4));
    // An effect takes two sectors, a head and one block. By the table alone the first free one
    // would be 3, inside the voice; the sectors its runs name must count as used, so the head goes
    // to 5.
    EXPECT_EQ(added.headSector, 5);
    EXPECT_TRUE(IsUsed(image.Bytes(), 3));
}

TEST(DiskWrite, RefusalsLeaveTheImageAsItWas) {
    DiskImage image = DiskImage::Format(*MakeDiskName("TESTDISK"));
    image.Add(*MakeDiskName("KICK"), 1, {0, 1, 0}, Blocks(1, 0));
    // The FZ finds a file by name and type: a bank may share the voice's name.
    image.Add(*MakeDiskName("KICK"), 2, {1, 1, 0}, Blocks(2, 0));
    struct Case {
        const char* label;
        std::function<void(DiskImage&)> add;
        const char* message;
    };
    // The first two files take 2 and 3 sectors, which leaves 1,278 - 5 = 1,273. One voice block,
    // 1,277 waves and a head make 1,279, more than even an empty disk has; with 1,273 waves it is
    // 1,275, which an empty disk could hold but this one cannot, so the two messages differ. A
    // voice counting 2 waves needs 3 blocks and gets 2.
    const Case cases[] = {
        {"name there", [](DiskImage& i) { i.Add(*MakeDiskName("KICK"), 1, {0, 1, 0}, Blocks(1, 0)); },
         "holds a voice named KICK already"},
        {"too big", [](DiskImage& i) { i.Add(*MakeDiskName("BIG"), 1, {0, 1, 1277}, Blocks(1278, 0)); },
         "more than an FZ disk holds"},
        {"no room", [](DiskImage& i) { i.Add(*MakeDiskName("BIG"), 1, {0, 1, 1273}, Blocks(1274, 0)); },
         "needs 1275 sectors (its head and 1274 of data), 1273 are free"},
        {"blocks not as counted", [](DiskImage& i) { i.Add(*MakeDiskName("V"), 1, {0, 1, 2}, Blocks(2, 0)); },
         "its counts need 3"},
        {"counts of another type", [](DiskImage& i) { i.Add(*MakeDiskName("V"), 1, {1, 1, 0}, Blocks(1, 0)); },
         "do not fit a voice file"},
        {"blank name", [](DiskImage& i) { DiskName n; n.fill(' '); i.Add(n, 3, {0, 0, 0}, Blocks(1, 0)); },
         "needs a name"},
    };
    // Taken once, since the cases share the image: a change that one of them left behind would
    // also show in those after it.
    const Bytes before = image.Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.add(image);
            ADD_FAILURE() << "accepted";
        } catch (const DiskError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(image.Bytes(), before);
    }
}

TEST(DiskWrite, SixtyFourFilesAtMost) {
    DiskImage image = DiskImage::Format(*MakeDiskName("TESTDISK"));
    // Names differ because a second file of the same name and type is refused. 64 effects use 128
    // sectors, so free space is not what stops the next one.
    for (int i = 0; i < 64; ++i) image.Add(*MakeDiskName("FX" + std::to_string(i)), 3, {0, 0, 0}, Blocks(1, i));
    const Bytes before = image.Bytes();
    try {
        image.Add(*MakeDiskName("ONE MORE"), 3, {0, 0, 0}, Blocks(1, 0));
        ADD_FAILURE() << "accepted";
    } catch (const DiskError& e) {
        EXPECT_NE(std::string(e.what()).find("it holds 64 files"), std::string::npos) << e.what();
    }
    EXPECT_EQ(image.Bytes(), before);
    EXPECT_EQ(Parsed(before).Files().size(), 64u);
}

TEST(DiskNames, MakingAndPrinting) {
    EXPECT_FALSE(MakeDiskName(""));
    EXPECT_FALSE(MakeDiskName("THIRTEEN CHAR"));
    EXPECT_FALSE(MakeDiskName("TAB\tNAME"));
    EXPECT_EQ(*MakeDiskName("TWELVE CHARS"), (DiskName{'T', 'W', 'E', 'L', 'V', 'E', ' ', 'C', 'H', 'A', 'R', 'S'}));
    // Each byte outside printable ASCII becomes one ?: the tab, 0x7F, 0xC3 and the line feed here.
    EXPECT_EQ(PrintableName(std::string("A\tB\x7F\xC3\n", 6)), "A?B???");
    EXPECT_EQ(DiskTypeName(0), "full");
    EXPECT_EQ(DiskTypeName(3), "effect");
    EXPECT_EQ(DiskTypeName(5), "5");
}

class DiskFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("morvadel-disk-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(DiskFileOnDisk, ReplacesTheImageKeepingItsPermissionsAndNoTemporaryFile) {
    const std::string path = (dir_ / "disk.img").string();
    { std::ofstream(path) << "old"; }
    ::chmod(path.c_str(), 0640);
    DiskImage image = DiskImage::Format(*MakeDiskName("TESTDISK"));
    // The file is there already with mode 0640 and other content, so this has to replace its bytes
    // yet keep the mode.
    WriteDiskImage(path, image);
    EXPECT_EQ(ReadDiskImage(path).Bytes(), image.Bytes());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);

    // Through a link, the file it names is replaced.
    std::filesystem::create_symlink("disk.img", dir_ / "link.img");
    // The extra file makes the new image differ from the one on disk, so the count of 1 below
    // proves that the write through the link reached disk.img.
    image.Add(*MakeDiskName("FX"), 3, {0, 0, 0}, Blocks(1, 0));
    WriteDiskImage((dir_ / "link.img").string(), image);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.img"));
    EXPECT_EQ(ReadDiskImage(path).Files().size(), 1u);
}

// Seeking to 1,474,559 and putting one byte gives a file of 1,474,560 bytes without writing them
// all out.
TEST_F(DiskFileOnDisk, ReadRefusesBySizeAndWriteIntoAMissingFolderFails) {
    const std::string path = (dir_ / "pc.img").string();
    { std::ofstream out(path, std::ios::binary); out.seekp(1474559); out.put(0); }
    try {
        ReadDiskImage(path);
        ADD_FAILURE() << "accepted";
    } catch (const DiskError& e) {
        EXPECT_NE(std::string(e.what()).find("1,474,560 bytes"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadDiskImage((dir_ / "none.img").string()), DiskError);
    EXPECT_THROW(ReadDiskImage(dir_.string()), DiskError);
    EXPECT_THROW(WriteDiskImage((dir_ / "no" / "disk.img").string(), DiskImage::Format(*MakeDiskName("X"))), DiskError);
}

} // namespace
} // namespace morvadel::fz
