// morvadel-cli disk as a whole process: the images it writes, what it prints, the dump
// files it extracts, and every refusal leaving the image as it was, with exit codes
// 0 (done), 1 (failed or refused) and 2 (usage).

#include "tests/unit/fz/DiskTestImages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the command-line program as a child process on files in a fresh temporary folder and
// compares what it leaves there, byte for byte, with images and dumps built in memory. The
// fixture's Cli starts the program, waits for it and hands back exit code and both output streams;
// Read and Write move whole files between disk and memory. Expected images come from the shared
// disk helpers rather than from the program, so a writer and a reader that share one mistake still
// fail. Sizes are counted in 1,024-byte blocks, and a stored file takes one sector more than its
// blocks, for its head.
extern char** environ;

namespace morvadel {
namespace {

namespace fs = std::filesystem;
using namespace fz::disktest;

// A file that can't be opened reads as empty bytes, not as an error, so a missing output shows up
// as a failed comparison. The inner parentheses keep the line from being parsed as a function
// declaration.
Bytes Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are on file before a later Cli call starts its process.
void Write(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const fs::path& file) {
    Bytes b = Read(file);
    return std::string(b.begin(), b.end());
}

// The code stays -1 when the program couldn't be started or was ended by a signal, which no
// expected exit code matches.
struct CliRun {
    int code = -1;
    std::string out, err;
};

class CliDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/morvadel-cli-disk-XXXXXX";
        // A fatal failure here keeps the test body from running; TearDown still runs, and since it
        // sees the failure it removes nothing.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // A failed test keeps its images for inspection and prints where they are.
        if (!HasFailure()) fs::remove_all(dir_);
        else std::cerr << "left in " << dir_ << "\n";
    }

    // Gives the arguments straight to the program with no shell between, so names with spaces such
    // as "drum kit 2024.img" need no quoting. Both streams go to files in dir_, which can't fill
    // up and stall the child as an unread pipe could.
    CliRun Cli(const std::vector<std::string>& args) {
        std::vector<std::string> all = {MORVADEL_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must not grow or change from here until the
        // spawn.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The opens happen in the child, on descriptors 1 and 2, and leave the test's own output
        // alone.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        CliRun run;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after the wait, when the child has written everything. If the spawn failed, the
        // files may not exist and both texts come out empty.
        run.out = Text(out);
        run.err = Text(err);
        // Removed so that the folder holds just the test's and the program's files when a test
        // looks through it.
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

//! A voice dump file as the receiver writes it: a named voice block and `waves` wave blocks.
Bytes VoiceDump(const std::string& name, int waves, int seed) {
    // One voice block comes before the waves: 3 waves make 4 blocks, 4,096 bytes. The name goes in
    // at 0xB2 of that first block, where the directory name is taken from.
    Bytes blocks = Blocks(1 + waves, seed);
    PutText(blocks, 0xB2, name);
    return DumpFile(blocks, 1, 0, 1, waves);
}

Bytes BankDump(const std::string& name, int voices, int waves) {
    // One bank block, then the voices at four to a block, rounded up, then the waves: 5 voices and
    // 2 waves make 1 + 2 + 2 = 5 blocks. A bank's name sits at 0x282 of the first block.
    Bytes blocks = Blocks(1 + (voices + 3) / 4 + waves, 40);
    PutText(blocks, 0x282, name);
    return DumpFile(blocks, 2, 1, voices, waves);
}

TEST_F(CliDisk, FormatWritesTheEmptyDiskAndListShowsIt) {
    CliRun format = Cli({"disk", "format", P("new.img"), "--name", "MY SOUNDS"});
    ASSERT_EQ(format.code, 0) << format.err;
    EXPECT_EQ(Read(P("new.img")), EmptyDisk("MY SOUNDS"));
    CliRun list = Cli({"disk", "list", P("new.img")});
    EXPECT_EQ(list.code, 0) << list.err;
    // The free space is 1,277 blocks of 1,024 bytes; the later listings go down from this number.
    EXPECT_EQ(list.out, "MY SOUNDS\n1307648 bytes free\n");
    EXPECT_EQ(list.err, "");

    // Without --name the disk takes the image's name; an existing image is not formatted over.
    EXPECT_EQ(Cli({"disk", "format", P("drum kit 2024.img")}).code, 0);
    // The name without its extension has 13 characters and is cut to the 12 a label holds.
    EXPECT_EQ(Read(P("drum kit 2024.img")), EmptyDisk("drum kit 202"));
    // Ten bytes are no disk image at all, so the refusal rests on the file being there and not on
    // what it holds.
    Write(P("full.img"), Bytes(10, 1));
    CliRun again = Cli({"disk", "format", P("full.img")});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(Read(P("full.img")), Bytes(10, 1));
}

TEST_F(CliDisk, AddListExtractAndRemoveDumpFiles) {
    ASSERT_EQ(Cli({"disk", "format", P("d.img"), "--name", "SET 1"}).code, 0);
    const Bytes voice = VoiceDump("KICK", 3, 1);
    const Bytes bank = BankDump("DRUMS", 5, 2);
    const Bytes full = DumpFile(Blocks(1 + 1 + 4, 7), 0, 1, 2, 4);
    const Bytes effect = DumpFile(Blocks(1, 9), 3, 0, 0, 0);
    Write(P("kick.fzv"), voice);
    Write(P("drums.fzb"), bank);
    Write(P("all.fzf"), full);
    Write(P("wheel.fze"), effect);
    CliRun add = Cli({"disk", "add", P("d.img"), P("kick.fzv"), P("drums.fzb"), P("all.fzf"), P("wheel.fze")});
    ASSERT_EQ(add.code, 0) << add.err;

    // The image holds the blocks in FZ order from sector 2 on; the header's place is padding.
    Bytes expected = EmptyDisk("SET 1");
    // Takes the dump by value, so voice, bank, full and effect keep their headers for the
    // comparison after extraction. The header covers bytes 999 to 1015 of the first block.
    auto blocksOf = [](Bytes dump) {
        std::fill(dump.begin() + 999, dump.begin() + 1016, 0);
        return dump;
    };
    // Runs name their first and last sector, both included, with the head in front: KICK's 4
    // blocks and head fill 2 to 6, and the next file starts at 7.
    PutFile(expected, 0, "KICK", 1, {{2, 6}}, 0, 1, 3, blocksOf(voice));
    PutFile(expected, 1, "DRUMS", 2, {{7, 12}}, 1, 5, 2, blocksOf(bank));
    PutFile(expected, 2, "FULL-DATA-FZ", 0, {{13, 19}}, 1, 2, 4, blocksOf(full));
    // An effect dump carries no name, so the entry is called after wheel.fze without its
    // extension.
    PutFile(expected, 3, "wheel", 3, {{20, 21}}, 0, 0, 0, blocksOf(effect));
    EXPECT_EQ(Read(P("d.img")), expected);

    CliRun list = Cli({"disk", "list", P("d.img")});
    EXPECT_EQ(list.code, 0) << list.err;
    // Sizes leave the head out, free space doesn't: the four files take 5 + 6 + 7 + 2 = 20
    // sectors, and 1,277 - 20 = 1,257 blocks are 1,287,168 bytes.
    EXPECT_EQ(list.out, "SET 1\n"
                        "1\tvoice\t4096\tKICK\n"
                        "2\tbank\t5120\tDRUMS\n"
                        "3\tfull\t6144\tFULL-DATA-FZ\n"
                        "4\teffect\t1024\twheel\n"
                        "1287168 bytes free\n");

    struct Extract {
        const char* which;
        const char* out;
        // Refers to the dumps above, which outlive the table.
        const Bytes& file;
    };
    // Files are picked by number or by name, and the upper-case extension must work like the
    // lower-case one. What comes off must equal the dump that went on, header included.
    const Extract extracts[] = {{"1", "a.fzv", voice}, {"KICK", "b.fzv", voice}, {"DRUMS", "c.FZB", bank},
                                {"FULL-DATA-FZ", "d.fzf", full}, {"4", "e.fze", effect}};
    for (const Extract& e : extracts) {
        SCOPED_TRACE(e.which);
        CliRun run = Cli({"disk", "extract", P("d.img"), e.which, P(e.out)});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(Read(P(e.out)), e.file);
    }

    CliRun asSound = Cli({"disk", "extract", P("d.img"), "DRUMS", P("drums.wav")});
    EXPECT_EQ(asSound.code, 1);
    EXPECT_NE(asSound.err.find("only a voice can be saved as a sound file; its dump file is .fzb"), std::string::npos)
        << asSound.err;
    EXPECT_FALSE(fs::exists(P("drums.wav")));

    // Removed as the FZ does: the slot stays blank until the next file takes it.
    EXPECT_EQ(Cli({"disk", "remove", P("d.img"), "DRUMS"}).code, 0);
    // The numbers are directory slots, not positions in the list, so 3 and 4 keep theirs when 2
    // goes. The 6 sectors of DRUMS come back: 1,263 blocks are 1,293,312 bytes.
    EXPECT_EQ(Cli({"disk", "list", P("d.img")}).out,
              "SET 1\n1\tvoice\t4096\tKICK\n3\tfull\t6144\tFULL-DATA-FZ\n4\teffect\t1024\twheel\n1293312 bytes free\n");
    Write(P("snare.fzv"), VoiceDump("SNARE", 1, 3));
    EXPECT_EQ(Cli({"disk", "add", P("d.img"), P("snare.fzv")}).code, 0);
    EXPECT_NE(Cli({"disk", "list", P("d.img")}).out.find("\n2\tvoice\t2048\tSNARE\n"), std::string::npos);
}

TEST_F(CliDisk, RefusalsSaySoAndLeaveTheImageAsItWas) {
    ASSERT_EQ(Cli({"disk", "format", P("d.img")}).code, 0);
    Write(P("kick.fzv"), VoiceDump("KICK", 1, 1));
    ASSERT_EQ(Cli({"disk", "add", P("d.img"), P("kick.fzv")}).code, 0);
    // 1,277 blocks are just what an empty disk lists as free, and with the head they make the
    // 1,278 sectors of the message. KICK already takes 3 sectors, so there is no room.
    Write(P("big.fzv"), VoiceDump("BIG", 1276, 2));
    Write(P("other.fzv"), VoiceDump("OTHER", 1, 2));
    Write(P("plain.wav"), Bytes(2000, 0));
    Bytes cut = VoiceDump("CUT", 4, 3);
    // The header still announces 5 blocks, 5,120 bytes, while the file ends at 3,000.
    cut.resize(3000);
    Write(P("cut.fzv"), cut);
    Write(P("huge.fzv"), VoiceDump("HUGE", 1300, 3));
    // Taken once KICK is on the disk; each refusal below is measured against these bytes.
    const Bytes before = Read(P("d.img"));

    // The args leave out the leading "disk", which the loop puts in front; an empty list thus runs
    // "disk" alone.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // In the first case other.fzv could go on by itself, but kick.fzv after it is refused. The
    // unchanged image shows that an add of several files happens whole or not at all.
    const std::vector<Case> cases = {
        {"name there", {"add", P("d.img"), P("other.fzv"), P("kick.fzv")}, 1, "holds a voice named KICK already"},
        {"disk full", {"add", P("d.img"), P("big.fzv")}, 1, "Not enough room on the disk: BIG needs 1278 sectors"},
        {"larger than a disk", {"add", P("d.img"), P("huge.fzv")}, 1, "more than an FZ disk holds"},
        {"cut short", {"add", P("d.img"), P("cut.fzv")}, 1, "cut short"},
        {"missing file", {"add", P("d.img"), P("none.fzv")}, 1, "File not found"},
        {"no such number", {"extract", P("d.img"), "7", P("x.fzv")}, 1, "holds no file 7"},
        {"no such name", {"remove", P("d.img"), "SNARE"}, 1, "holds no file named SNARE"},
        {"dump of another kind", {"extract", P("d.img"), "1", P("x.fzb")}, 1, "its dump file is .fzv, not .fzb"},
        {"no action", {}, 2, "what to do is missing"},
        {"unknown action", {"copy", P("d.img")}, 2, "unknown action copy"},
        {"add without a file", {"add", P("d.img")}, 2, "at least one FILE"},
        {"long label", {"format", P("e.img"), "--name", "THIRTEEN CHAR"}, 2, "1 to 12 printable"},
        {"unknown option", {"list", P("d.img"), "--all", "x"}, 2, "takes no option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = {"disk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun run = Cli(args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(Read(P("d.img")), before);
        EXPECT_FALSE(fs::exists(P("x.fzv")));
    }
    // Nothing but the image is left in its folder: no temporary file.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();

    // 64 files and no more.
    for (int i = 1; i < 64; ++i) {
        const std::string fx = P("fx" + std::to_string(i) + ".fze");
        Write(fx, DumpFile(Blocks(1, i), 3, 0, 0, 0));
        ASSERT_EQ(Cli({"disk", "add", P("d.img"), fx}).code, 0) << i;
    }
    const Bytes full = Read(P("d.img"));
    CliRun more = Cli({"disk", "add", P("d.img"), P("other.fzv")});
    EXPECT_EQ(more.code, 1);
    EXPECT_NE(more.err.find("it holds 64 files"), std::string::npos) << more.err;
    EXPECT_EQ(Read(P("d.img")), full);
}

//! A 16-bit mono WAV file of these samples at rate.
Bytes Wav(const std::vector<std::int16_t>& samples, unsigned rate) {
    // The header takes 44 bytes: 1,000 samples give 2,044 bytes, a RIFF size of 2,036 and a data
    // size of 2,000.
    Bytes b(44 + 2 * samples.size());
    auto put32 = [&](std::size_t at, unsigned v) { for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    std::copy_n("RIFF", 4, b.begin());
    put32(4, static_cast<unsigned>(b.size() - 8));
    std::copy_n("WAVEfmt ", 8, b.begin() + 8);
    put32(16, 16);
    Put16(b, 20, 1);
    Put16(b, 22, 1);
    put32(24, rate);
    // Bytes per second: one channel of two bytes per sample.
    put32(28, rate * 2);
    Put16(b, 32, 2);
    Put16(b, 34, 16);
    std::copy_n("data", 4, b.begin() + 36);
    put32(40, static_cast<unsigned>(2 * samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) Put16(b, 44 + 2 * i, static_cast<std::uint16_t>(samples[i]));
    return b;
}

TEST_F(CliDisk, SoundFilesGoOnAsVoicesAndComeOffAsSoundFiles) {
    ASSERT_EQ(Cli({"disk", "format", P("d.img")}).code, 0);
    std::vector<std::int16_t> samples(1000);
    // A ramp from -16,000 to 20,963, within 16 bits, so that a shifted, swapped or dropped sample
    // shows in the comparison.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37 - 16000);
    Write(P("kick drum.wav"), Wav(samples, 36000));
    Write(P("hat.wav"), Wav(samples, 18000));
    Write(P("ride.fzv"), VoiceDump("RIDE", 1, 5));
    CliRun add = Cli({"disk", "add", P("d.img"), P("kick drum.wav"), P("ride.fzv"), P("hat.wav"), "--voice-name", "HAT"});
    // One voice name can't serve three files. The same two files go on in the next call, so this
    // refusal must have added none of them.
    EXPECT_EQ(add.code, 2);
    add = Cli({"disk", "add", P("d.img"), P("kick drum.wav"), P("ride.fzv")});
    ASSERT_EQ(add.code, 0) << add.err;
    add = Cli({"disk", "add", P("d.img"), P("hat.wav"), "--voice-name", "HAT"});
    ASSERT_EQ(add.code, 0) << add.err;
    // 1,000 samples fill two wave blocks; the voice block comes first.
    EXPECT_EQ(Cli({"disk", "list", P("d.img")}).out,
              "d\n1\tvoice\t3072\tkick drum\n2\tvoice\t2048\tRIDE\n3\tvoice\t3072\tHAT\n1296384 bytes free\n");

    ASSERT_EQ(Cli({"disk", "extract", P("d.img"), "HAT", P("hat.fzv")}).code, 0);
    const Bytes hat = Read(P("hat.fzv"));
    ASSERT_EQ(hat.size(), 3072u);
    EXPECT_EQ(std::string(hat.begin() + 0xB2, hat.begin() + 0xBE), "HAT         ");
    // 0xB1 of the voice block holds the rate: 1 here, and 0 for the resampled snare below.
    EXPECT_EQ(hat[0xB1], 1);   // 18 kHz

    CliRun wav = Cli({"disk", "extract", P("d.img"), "kick drum", P("back.wav")});
    ASSERT_EQ(wav.code, 0) << wav.err;
    const Bytes back = Read(P("back.wav"));
    ASSERT_GE(back.size(), 44u + 2000u);
    // The WAV header keeps the rate little-endian from byte 24; three bytes are enough for 36,000.
    EXPECT_EQ(back[24] | back[25] << 8 | back[26] << 16, 36000);
    // The samples follow the 44-byte header (a smpl chunk with the voice's loop may follow them).
    EXPECT_TRUE(std::equal(back.begin() + 44, back.begin() + 44 + 2000, Wav(samples, 36000).begin() + 44));

    CliRun ride = Cli({"disk", "extract", P("d.img"), "RIDE", P("ride.txw")});
    EXPECT_EQ(ride.code, 0) << ride.err;
    EXPECT_GT(fs::file_size(P("ride.txw")), 0u);
    // --resample: a 44.1 kHz sound goes on at 36 kHz, its 1,100 samples as 898 (two wave
    // blocks where it would take three as it is).
    Write(P("snare.wav"), Wav(std::vector<std::int16_t>(1100, 1000), 44100));
    CliRun resample = Cli({"disk", "add", P("d.img"), P("snare.wav"), "--resample"});
    ASSERT_EQ(resample.code, 0) << resample.err;
    ASSERT_EQ(Cli({"disk", "extract", P("d.img"), "snare", P("snare.fzv")}).code, 0);
    const Bytes snare = Read(P("snare.fzv"));
    EXPECT_EQ(snare.size(), 3072u);
    EXPECT_EQ(snare[0xB1], 0);   // 36 kHz
    Write(P("noise.bin"), Bytes(3000, 7));
    CliRun noise = Cli({"disk", "add", P("d.img"), P("noise.bin")});
    EXPECT_EQ(noise.code, 1);
    EXPECT_NE(noise.err.find("Could not load the file"), std::string::npos) << noise.err;
}

TEST_F(CliDisk, DamagedAndForeignImagesAreRefusedWithTheReason) {
    Write(P("pc.img"), Bytes(1474560, 0));
    Bytes loop = EmptyDisk();
    // The runs visit sectors 2, 3, 4 and then 3 again, so a reader that just followed them would
    // take one sector for two blocks.
    PutFile(loop, 0, "LOOP", 1, {{2, 4}, {3, 3}}, 0, 1, 1, Blocks(3, 0));
    Write(P("loop.img"), loop);
    struct Case {
        const char* image;
        const char* message;
    };
    for (const Case& c : {Case{"pc.img", "1,474,560 bytes (the size of a PC 1.44 MB disk)"},
                          Case{"loop.img", "sector chain of file 1 (LOOP) loops: sector 3 comes twice"},
                          Case{"none.img", "Cannot open"}}) {
        SCOPED_TRACE(c.image);
        // One action that reads and one that would write, so that both meet the same check of the
        // image.
        for (const char* action : {"list", "remove"}) {
            std::vector<std::string> args = {"disk", action, P(c.image)};
            if (std::string(action) == "remove") args.push_back("1");
            CliRun run = Cli(args);
            EXPECT_EQ(run.code, 1);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            // The reason goes to the error stream alone; no half listing comes out before it.
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_EQ(Read(P("loop.img")), loop);
}

TEST_F(CliDisk, NamesFromOutsidePrintSafelyAndOtherWritersListWithAWarning) {
    // The tab and the escape byte must each print as "?". Without its escape byte, "[2J" is plain
    // text and no longer clears a terminal.
    Bytes disk = EmptyDisk("A\tB\x1B[2J");
    // A tool that leaves the head out of its runs, and a name with a tab and a UTF-8 byte.
    PutEntry(disk, 0, "NEW\tLINE\xC3", 1, 2);
    PutHead(disk, 2, {{3, 4}}, 0, 1, 1);
    MarkUsed(disk, 2);
    MarkUsed(disk, 3);
    MarkUsed(disk, 4);
    Write(P("odd.img"), disk);
    CliRun list = Cli({"disk", "list", P("odd.img")});
    EXPECT_EQ(list.code, 0) << list.err;
    // The 2 blocks and the head outside the runs use 3 sectors: 1,277 - 3 = 1,274 blocks are
    // 1,304,576 bytes. The oddities are warnings on the error stream and leave the exit code at 0.
    EXPECT_EQ(list.out, "A?B?[2J\n1\tvoice\t2048\tNEW?LINE?\n1304576 bytes free\n");
    EXPECT_NE(list.err.find("head sector is not the first of its runs"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("name is not printable"), std::string::npos) << list.err;
}

} // namespace
} // namespace morvadel
