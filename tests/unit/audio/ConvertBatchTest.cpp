// Batch conversion: the targets a batch plans, and a batch that is stopped part way.

#include "AudioTestSupport.h"

#include "audio/ConvertBatch.h"
#include "audio/WavUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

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

#ifdef __linux__
// Limited to one CPU (taskset, a cpuset), a batch of the default width converts on one
// thread, not on one per CPU the machine has.
TEST(ConvertBatch, ByDefaultItTakesTheCpusItMayRunOn) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);

    ScratchDir dir;
    const std::uint8_t samples[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    const Bytes wav = SaveToBytes(SaveWave, TAudioInfo{1, 1, 22050, 16, 0, 4, "", ""}, samples, "wav");
    std::vector<std::string> sources;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        WriteBytes(dir.File(name), wav);
        sources.push_back(dir.File(name));
    }
    std::vector<BatchFile> files = PlanBatch(sources, dir.Path(), "txw");
    std::set<std::thread::id> threads;
    BatchEvents events;
    events.started = [&](std::size_t, std::size_t) {
        threads.insert(std::this_thread::get_id());
        // Time for any other thread to take a file.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ConvertBatch(SoundFormats(), files, VoiceOptions{}, std::nullopt, events);
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(threads.size(), 1u);
    for (const BatchFile& file : files) EXPECT_TRUE(file.done) << file.failure;
}
#endif

} // namespace
} // namespace morvadel::testing
