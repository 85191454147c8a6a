/*
 * Stands in for the user: each call is appended to a public list that the test reads afterwards,
 * and questions are answered at once from values the test sets beforehand. Nothing is shown and
 * nothing waits.
 */
#pragma once
// A host for tests: records every call and answers from scripted replies.

#include "platform/Host.h"

#include <deque>
#include <string>
#include <vector>

namespace morvadel::testing {

class RecordingHost : public Host {
public:
    struct InputCall { std::string caption, prompt, preset; };

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override {
        inputs.push_back({caption, prompt, preset});
        // With no scripted answer left, the call acts like a user who accepts the preset.
        if (inputAnswers.empty()) return preset;
        std::string answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    bool ConfirmYesNo(const std::string& text) override {
        questions.push_back(text);
        return confirmAnswer;
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    // The flag holds the latest state; the list also shows a busy phase that has already ended.
    void SetBusy(bool b) override { busy = b; busyChanges.push_back(b); }

    std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }

    std::vector<std::string> messages;
    std::vector<InputCall> inputs;
    std::deque<std::string> inputAnswers;   // answered in order; preset when empty
    std::vector<std::string> questions;
    // One answer serves every question until the test changes it.
    bool confirmAnswer = true;
    std::vector<std::string> statuses;
    bool busy = false;
    std::vector<bool> busyChanges;
};

} // namespace morvadel::testing
