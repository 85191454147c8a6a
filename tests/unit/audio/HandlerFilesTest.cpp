// The handlers' file access: sources that hand over a file's samples in slices and stop
// where the file does, and large writes whatever the alignment of the source and of the
// file position.

#include "AudioTestSupport.h"

#include "audio/HandlerFiles.h"
#include "audio/SampleStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace morvadel::testing {
namespace {

// Writes patterned files and blocks, moves them through the file and memory sources and the output
// file, and compares the result byte for byte. Pattern supplies contents in which misplaced data
// shows: i * 7 alone repeats every 256 bytes, and the added i / 4099 shifts that cycle as the
// offset grows. The source tests run for sample widths of 1 to 4 bytes over a file longer than
// three slices, so reads have to cross slice borders. The write tests vary where a block starts in
// memory and in the file.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    return bytes;
}

// More than one slice, and of no round size.
constexpr std::size_t kLargeFile = 3 * kSliceBytes + 4099;

// Turns each sample's bytes around, as the AIFF source does, to show which bytes it saw.
void Reverse(std::uint8_t* samples, std::size_t count, std::size_t width) {
    for (std::size_t i = 0; i < count; ++i) std::reverse(samples + i * width, samples + (i + 1) * width);
}

// The parameter is the sample width in bytes. Each test gets a fresh copy of the file on disk and
// keeps the same bytes in file_ to compare with.
class FileSourceTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { WriteBytes(dir_.File("large.bin"), file_); }
    std::unique_ptr<InputFile> Open() { return std::make_unique<InputFile>(dir_.File("large.bin")); }
    ScratchDir dir_;
    const Bytes file_ = Pattern(kLargeFile);
};

TEST_P(FileSourceTest, HandsOverEverySampleOnceWhateverTheReadSizes) {
    const std::size_t width = GetParam();
    constexpr std::size_t kOffset = 6;
    // Only whole samples count; bytes left over at the end of the file belong to none.
    const std::size_t count = (kLargeFile - kOffset) / width;
    FileSource source(Open(), kOffset, width, count, Reverse);
    Bytes got(count * width);
    // Reads of sizes that fall across the source's own slices.
    std::size_t at = 0;
    // Asks for 1, 4, 13, 40 and so on, cut to what is left. A Read must fill the whole request
    // even when it spans several slices.
    for (std::size_t ask = 1; at < count; ask = ask * 3 + 1) {
        const std::size_t n = std::min(ask, count - at);
        ASSERT_EQ(source.Read(got.data() + at * width, n), n);
        at += n;
    }
    EXPECT_EQ(source.Read(got.data(), 1), 0u) << "nothing after the last sample";
    Bytes expected(file_.begin() + kOffset, file_.begin() + static_cast<std::ptrdiff_t>(kOffset + count * width));
    // The source applies Reverse to what it reads. A sample split between two slices, or converted
    // twice, would therefore differ from this one pass over all samples.
    Reverse(expected.data(), count, width);
    EXPECT_EQ(got, expected);
}

TEST_P(FileSourceTest, StopsWhereTheFileEnds) {
    const std::size_t width = GetParam();
    // One byte past a slice boundary, so the samples do not line up with slices counted from the
    // start of the file.
    const std::size_t offset = kSliceBytes + 1;
    const std::size_t held = (kLargeFile - offset) / width;
    // Promises five samples more than the file holds. Read answers with the smaller number, while
    // ReadSamples below treats any shortage as an error.
    FileSource source(Open(), offset, width, held + 5);
    Bytes got((held + 5) * width, 0xEE);
    EXPECT_EQ(source.Read(got.data(), held + 5), held);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(held * width),
                           file_.begin() + static_cast<std::ptrdiff_t>(offset)));
    EXPECT_THROW(ReadSamples(source, got.data(), 1, "large.bin"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Widths, FileSourceTest, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return "Width" + std::to_string(p.param);
                         });

TEST(MemorySource, HandsOutTheBlockInOrder) {
    const Bytes block = Pattern(1001);
    MemorySource source(block.data(), TAudioInfo{1, 1, 8000, 8, 0, 1001, "", ""});
    Bytes got(1001);
    EXPECT_EQ(source.Read(got.data(), 600), 600u);
    // 600 samples are asked for but only 401 remain of the 1001, so the source must stop at the
    // end of its block.
    EXPECT_EQ(source.Read(got.data() + 600, 600), 401u);
    EXPECT_EQ(got, block);
}

struct Placement {
    std::size_t head;    // bytes written before the block: the block's file position
    std::size_t shift;   // the block's offset from an aligned source
};

// Runs through pairs of file position and memory offset, as the outcome must not depend on either.
class LargeWrite : public ::testing::TestWithParam<Placement> {};

TEST_P(LargeWrite, LandsByteForByte) {
    ScratchDir dir;
    const Bytes source = Pattern((std::size_t{3} << 20) + 64);
    // 1310727 bytes, a quarter over a mebibyte plus 7, so the block does not end on a round
    // boundary.
    const std::size_t length = (std::size_t{5} << 18) + 7;
    // Moves up to the next 64-byte boundary, then off it by the shift. An address that leaves 16
    // over 64 moves on by 48. The source is far longer than the block, so the move stays inside
    // it.
    const std::uint8_t* block = source.data() + 64 - reinterpret_cast<std::uintptr_t>(source.data()) % 64 +
                                GetParam().shift;
    const Bytes head(GetParam().head, 0x5A);
    const Bytes tail = {1, 2, 3};
    {
        OutputFile out(dir.File("out.bin"));
        ASSERT_TRUE(out.IsOpen());
        // With a head of 0 this is an empty write, which must succeed as well.
        ASSERT_TRUE(out.Write(head.data(), head.size()));
        ASSERT_TRUE(out.Write(block, length));
        // A small write after the large one shows that the file position was left right behind the
        // block.
        ASSERT_TRUE(out.Write(tail.data(), tail.size()));
        ASSERT_TRUE(out.Commit());
    }
    Bytes expected = head;
    expected.insert(expected.end(), block, block + length);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), expected);
    // After Commit only the finished file may be in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LargeWrite,
                         ::testing::Values(Placement{0, 0}, Placement{0, 16}, Placement{44, 0},
                                           Placement{44, 16}, Placement{44, 44}, Placement{1, 0},
                                           Placement{63, 1}, Placement{64, 33}, Placement{1024, 16}),
                         [](const ::testing::TestParamInfo<Placement>& p) {
                             const Placement& at = p.param;
                             // Gives names such as At44From16. Test names must be unique within
                             // the suite, so no pair may be listed twice.
                             return "At" + std::to_string(at.head) + "From" + std::to_string(at.shift);
                         });

} // namespace
} // namespace morvadel::testing
