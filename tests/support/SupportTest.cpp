// The support library's promises that the other tests lean on without checking:
// a program's output, status, environment and folder, the timeout, and where two
// byte strings differ.

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace morvadel::testing {
namespace {

using namespace std::chrono_literals;

TEST(RunProcess, CapturesBothStreamsTheStatusAndTheEnvironmentItWasGiven) {
    TempFolder folder("support");
    ::setenv("MORVADEL_SUPPORT_GONE", "x", 1);
    // The bare name in env must remove the variable set above: ${...-unset} prints "unset" only
    // when it does not exist, not when it is empty. Joined to "set-" this gives "set-unset".
    ProcessResult run = RunProcess(
        {"sh", "-c", "echo out; echo err >&2; echo \"$MORVADEL_SUPPORT_SET${MORVADEL_SUPPORT_GONE-unset}\"; pwd; exit 3"},
        {.workDir = folder.Path(), .env = {"MORVADEL_SUPPORT_SET=set-", "MORVADEL_SUPPORT_GONE"}});
    ::unsetenv("MORVADEL_SUPPORT_GONE");
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(run.timedOut);
    // pwd can be compared directly because Path() is canonical, with links resolved.
    EXPECT_EQ(run.out, "out\nset-unset\n" + folder.Path().string() + "\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST(RunProcess, KillsAProgramThatOutlastsItsTimeoutAndWhatItStarted) {
    const auto start = std::chrono::steady_clock::now();
    // Both sleeps last 30 seconds, so a return within 5 shows that the deadline ended the run.
    ProcessResult run = RunProcess({"sh", "-c", "sleep 30 & sleep 30"}, {.timeout = 300ms});
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the background sleep kept the pipes open";
}

TEST(RunProcess, AProgramThatIsNotThereDoesNotStart) {
    // Without a slash the name is searched in PATH, and Spawn gives up before it forks.
    ProcessResult run = RunProcess({"morvadel-no-such-program"});
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.Describe().find("did not start"), std::string::npos) << run.Describe();
}

TEST(BackgroundProcess, StopEndsItAndGivesItsStatus) {
    TempFolder folder("support");
    BackgroundProcess process;
    // The trap turns SIGTERM into status 7. The sleeps are short because a shell runs a trap only
    // after its foreground command ends.
    ASSERT_TRUE(process.Start({"sh", "-c", "trap 'exit 7' TERM; while :; do sleep 0.01; done"},
                              folder / "out", folder / "err"));
    EXPECT_TRUE(process.Running());
    // A Wait that runs out leaves the process alone, so Stop can still collect the 7.
    EXPECT_EQ(process.Wait(50ms), -1) << "it ended on its own";
    EXPECT_EQ(process.Stop(5s), 7);
    EXPECT_FALSE(process.Running());
}

TEST(SameBytes, NamesTheFirstDifferenceAndBothSidesAroundIt) {
    Bytes expected(40, 0x11);
    Bytes actual = expected;
    actual[20] = 0x22;
    actual[30] = 0x33;
    ::testing::AssertionResult same = SameBytes(actual, expected);
    ASSERT_FALSE(same);
    const std::string message = same.message();
    EXPECT_NE(message.find("2 of the first 40 differ, the first at byte 20"), std::string::npos) << message;
    // The excerpt starts 8 bytes before the first difference: 20 - 8 = 12, hence eight 11s ahead
    // of the 22.
    EXPECT_NE(message.find("got      from byte 12: 11 11 11 11 11 11 11 11 22 11"), std::string::npos) << message;
    EXPECT_TRUE(SameBytes(expected, expected));
    // These ten bytes agree, so only the length can make the comparison fail.
    Bytes shorter(expected.begin(), expected.begin() + 10);
    EXPECT_NE(std::string(SameBytes(shorter, expected).message()).find("got 10 bytes, expected 40"),
              std::string::npos);
}

} // namespace
} // namespace morvadel::testing
