/*
 * Runs fzsim as a child process, learns its port names from a ready file, and afterwards reads
 * what it did from its log. Start must have succeeded before the port names and options mean
 * anything. The log readers build on Messages, which reads the file anew at each call, so a later
 * call can return more.
 */
#include "tests/support/FzSimProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace morvadel::testing {

FzSimProcess::FzSimProcess(const fs::path& dir, const std::string& name) : dir_(dir), name_(name) {
    fs::create_directories(SaveDir());
}

FzSimProcess::~FzSimProcess() { Stop(); }

void FzSimProcess::Start(const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    const fs::path ready = dir_ / "fzsim.ready";
    args.insert(args.end(), {"--name", name_, "--ready-file", ready.string(), "--log", LogFile().string(),
                             "--log-times", "--save", SaveDir().string()});
    // The pointers borrow the strings in args, so parsing has to come before the insert at the
    // front below, which shifts those strings.
    std::vector<const char*> argv{"fzsim"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::string error;
    ASSERT_TRUE(fzsim::ParseOptions(static_cast<int>(argv.size()), argv.data(), options_, error)) << error;

    args.insert(args.begin(), FZSIM_PATH);
    ASSERT_TRUE(process_.Start(args, dir_ / "fzsim.out", dir_ / "fzsim.err", {.workDir = dir_}))
        << "could not start " << FZSIM_PATH;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready)) {
        // An fzsim that dies early fails the test at once here instead of after the 20 seconds.
        ASSERT_TRUE(process_.Running()) << "fzsim ended before its ports opened: " << ErrText();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "fzsim did not open its ports: " << ErrText();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::istringstream lines(ReadText(ready));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("in=", 0) == 0) inPort_ = line.substr(3);
        if (line.rfind("out=", 0) == 0) outPort_ = line.substr(4);
    }
    ASSERT_FALSE(inPort_.empty());
    ASSERT_FALSE(outPort_.empty());
}

bool FzSimProcess::Stop() {
    // A process that never started or was already reaped gives false, so the destructor can follow
    // an explicit Stop.
    if (process_.Pid() <= 0) return false;
    return process_.Stop(std::chrono::seconds(10)) == 0;
}

std::vector<LoggedMessage> FzSimProcess::Messages() const {
    std::vector<LoggedMessage> messages;
    std::istringstream lines(ReadText(LogFile()));
    for (std::string line; std::getline(lines, line);) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string text = line.substr(space + 1);
        // "1500 in F0" splits into 1500 and "in F0". Other lines are dropped before stoll runs,
        // since it throws on text that is no number.
        if (text.rfind("in ", 0) != 0 && text.rfind("out ", 0) != 0) continue;
        messages.push_back({std::stoll(line.substr(0, space)), text});
    }
    return messages;
}

std::vector<std::string> FzSimProcess::MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) texts.push_back(m.text);
    return texts;
}

std::vector<std::string> FzSimProcess::Incoming() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages())
        if (m.text.rfind("in ", 0) == 0) texts.push_back(m.text.substr(3));
    return texts;
}

} // namespace morvadel::testing
