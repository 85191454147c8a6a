// The handlers' file access: large blocks read in parts, reads that stop where the file
// does, and large writes whatever the alignment of the source and of the file position.

#include "AudioTestSupport.h"

#include "audio/HandlerFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace morvadel::testing {
namespace {

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    return bytes;
}

// Large enough to be read in several parts, and of no round size.
constexpr std::size_t kLargeFile = (std::size_t{33} << 20) + 4099;

class ReadBlockTest : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        file_ = new Bytes(Pattern(kLargeFile));
        WriteBytes(dir_->File("large.bin"), *file_);
    }
    static void TearDownTestSuite() {
        delete file_;
        delete dir_;
    }
    static ScratchDir* dir_;
    static Bytes* file_;
};

ScratchDir* ReadBlockTest::dir_ = nullptr;
Bytes* ReadBlockTest::file_ = nullptr;

TEST_P(ReadBlockTest, HandsOverEveryByteOnceInSlicesOfWholeGrains) {
    const std::size_t grain = GetParam();
    constexpr std::size_t kOffset = 6;  // an odd size, which two, three or four parts cannot split evenly
    const std::size_t size = (kLargeFile - kOffset) / grain * grain;
    InputFile file(dir_->File("large.bin"));
    Bytes block(size);
    std::mutex guard;
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    const auto each = [&](std::uint8_t* slice, std::size_t n) {
        const std::lock_guard<std::mutex> lock(guard);
        slices.emplace_back(static_cast<std::size_t>(slice - block.data()), n);
    };
    ASSERT_EQ(file.ReadBlock(kOffset, block.data(), size, grain, each), size);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), file_->begin() + kOffset));

    std::sort(slices.begin(), slices.end());
    std::size_t next = 0;
    for (const auto& [start, n] : slices) {
        ASSERT_EQ(start, next) << "a gap or an overlap";
        ASSERT_EQ(start % grain, 0u);
        ASSERT_EQ(n % grain, 0u);
        next = start + n;
    }
    EXPECT_EQ(next, size);
}

TEST_P(ReadBlockTest, StopsWhereTheFileEnds) {
    const std::size_t grain = GetParam();
    const std::size_t offset = std::size_t{1} << 20;
    const std::size_t held = kLargeFile - offset;
    InputFile file(dir_->File("large.bin"));
    Bytes block(held + 3 * grain, 0xEE);
    EXPECT_EQ(file.ReadBlock(offset, block.data(), block.size(), grain), held);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(held),
                           file_->begin() + static_cast<std::ptrdiff_t>(offset)));
}

INSTANTIATE_TEST_SUITE_P(Grains, ReadBlockTest, ::testing::Values(1, 3, 4, 6),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return "Grain" + std::to_string(p.param);
                         });

TEST(ReadBlock, ReadsASmallBlockInOneGo) {
    ScratchDir dir;
    const Bytes bytes = Pattern(1000);
    WriteBytes(dir.File("small.bin"), bytes);
    InputFile file(dir.File("small.bin"));
    Bytes block(990);
    std::size_t calls = 0;
    const auto count = [&](std::uint8_t*, std::size_t) { ++calls; };
    ASSERT_EQ(file.ReadBlock(10, block.data(), block.size(), 2, count), 990u);
    EXPECT_EQ(block, Bytes(bytes.begin() + 10, bytes.end()));
    EXPECT_EQ(calls, 1u);
}

struct Placement {
    std::size_t head;    // bytes written before the block: the block's file position
    std::size_t shift;   // the block's offset from an aligned source
};

class LargeWrite : public ::testing::TestWithParam<Placement> {};

TEST_P(LargeWrite, LandsByteForByte) {
    ScratchDir dir;
    const Bytes source = Pattern((std::size_t{3} << 20) + 64);
    const std::size_t length = (std::size_t{5} << 18) + 7;
    const std::uint8_t* block = source.data() + 64 - reinterpret_cast<std::uintptr_t>(source.data()) % 64 +
                                GetParam().shift;
    const Bytes head(GetParam().head, 0x5A);
    const Bytes tail = {1, 2, 3};
    {
        OutputFile out(dir.File("out.bin"));
        ASSERT_TRUE(out.IsOpen());
        ASSERT_TRUE(out.Write(head.data(), head.size()));
        ASSERT_TRUE(out.Write(block, length));
        ASSERT_TRUE(out.Write(tail.data(), tail.size()));
        ASSERT_TRUE(out.Commit());
    }
    Bytes expected = head;
    expected.insert(expected.end(), block, block + length);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LargeWrite,
                         ::testing::Values(Placement{0, 0}, Placement{0, 16}, Placement{44, 0},
                                           Placement{44, 16}, Placement{44, 44}, Placement{1, 0},
                                           Placement{63, 1}, Placement{64, 33}, Placement{1024, 16}),
                         [](const ::testing::TestParamInfo<Placement>& p) {
                             const Placement& at = p.param;
                             return "At" + std::to_string(at.head) + "From" + std::to_string(at.shift);
                         });

} // namespace
} // namespace morvadel::testing
