// Batch conversion: the targets a batch plans, and a batch that is stopped part way.

#include "AudioTestSupport.h"

#include "audio/ConvertBatch.h"
#include "audio/WavUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvadel::testing {
namespace {

TEST(ConvertBatch, EachFileKeepsItsBaseNameAndASecondFileOfTheSameTargetFails) {
    const std::vector<BatchFile> files =
        PlanBatch({"/in/kick.wav", "/in/sub/snare.aif", "/in/kick.aif", "/in/kick.fzv"}, "/out", "fzv");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].target, "/out/kick.fzv");
    EXPECT_EQ(files[1].target, "/out/snare.fzv");
    EXPECT_TRUE(files[0].failure.empty());
    EXPECT_TRUE(files[1].failure.empty());
    EXPECT_EQ(files[2].failure, "kick.aif: another input already makes 'kick.fzv'");
    EXPECT_EQ(files[3].failure, "kick.fzv: another input already makes 'kick.fzv'");
}

// Stopped while its first file converts, a batch on one thread leaves the others as
// they were: neither converted nor failed, and no target written.
TEST(ConvertBatch, AStoppedBatchLeavesTheFilesNotStarted) {
    ScratchDir dir;
    const std::uint8_t samples[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    const Bytes wav = SaveToBytes(SaveWave, TAudioInfo{1, 1, 22050, 16, 0, 4, "", ""}, samples, "wav");
    std::vector<std::string> sources;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        WriteBytes(dir.File(name), wav);
        sources.push_back(dir.File(name));
    }
    std::vector<BatchFile> files = PlanBatch(sources, dir.Path(), "txw");
    std::atomic<bool> stop{false};
    BatchEvents events;
    events.stop = &stop;
    std::vector<std::size_t> started;
    events.started = [&](std::size_t index, std::size_t) {
        started.push_back(index);
        stop = true;
    };
    ConvertBatch(SoundFormats(), files, VoiceOptions{}, std::nullopt, events, 1);
    EXPECT_EQ(started, std::vector<std::size_t>{0});
    EXPECT_TRUE(files[0].done) << files[0].failure;
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(files[i].done);
        EXPECT_TRUE(files[i].failure.empty()) << files[i].failure;
        EXPECT_FALSE(std::filesystem::exists(files[i].target));
    }
}

} // namespace
} // namespace morvadel::testing
