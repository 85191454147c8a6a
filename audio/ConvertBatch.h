#pragma once
// Converting many sound files into one folder in one format, each under its own base
// name, several at once: what morvadel-cli's batch convert and the browser's Convert on a
// multiple selection do. Each file goes through ConvertSoundFile; a failure is named and
// explained, and the others go on.

#include "audio/Resample.h"
#include "platform/Host.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvadel {

class TFormatTable;

//! The formats a batch offers, as target extensions: FZ voice, WAV, TX16W.
inline const std::vector<std::string> kBatchExtensions = {"fzv", "wav", "txw"};

//! A host for one of several conversions that run at once: it answers the voice-name box
//! with the name it was given and keeps what the conversion would show.
class BatchHost : public Host {
public:
    explicit BatchHost(std::string name) : name_(std::move(name)) {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return name_; }
    bool ConfirmYesNo(const std::string&) override { return true; }
    void SetStatus(const std::string&) override {}
    void SetBusy(bool) override {}
    std::vector<std::string> messages;

private:
    std::string name_;
};

//! One file of a batch.
struct BatchFile {
    std::string source;    // the sound file
    std::string target;    // the folder, the source's base name, the batch's extension
    std::string failure;   // why it was not converted; "" while it is not known to have failed
    std::string note;      // what a conversion that worked had to say (samples it clipped)
    bool done = false;     // converted
};

//! The batch of sources into folder as extension ("fzv", no dot). A source whose target
//! an earlier source already makes (a.wav and a.aif to a.fzv) fails at once: it would
//! overwrite the other's.
std::vector<BatchFile> PlanBatch(const std::vector<std::string>& sources, const std::string& folder,
                                 const std::string& extension);

//! Converts source into target as ConvertSoundFile does with the options. Returns the
//! text to show when it failed, naming the file where the reason does not already, and
//! "" when done; note gets what the saver had to say then.
std::string ConvertExplained(const TFormatTable& formats, const std::string& source, const std::string& target,
                             Host& host, const VoiceOptions& options, std::string& note);

//! What a running batch reports. The calls come from the converting threads, one at a time.
struct BatchEvents {
    //! A file's conversion starts: its index and how many have started so far, itself included.
    std::function<void(std::size_t index, std::size_t started)> started;
    //! A file is done or has failed (also one that failed in PlanBatch).
    std::function<void(std::size_t index)> finished;
    //! Once it holds true, the files not yet started are left as they are.
    const std::atomic<bool>* stop = nullptr;
};

//! Converts every file of the batch that has not failed, on up to threads threads at once
//! (0: one per CPU this process may run on). An FZ voice is named voiceName, or after its file's base name when
//! none is given. Returns when all are done.
void ConvertBatch(const TFormatTable& formats, std::vector<BatchFile>& files, const VoiceOptions& options,
                  const std::optional<std::string>& voiceName, const BatchEvents& events = {}, std::size_t threads = 0);

} // namespace morvadel
