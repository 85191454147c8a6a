// morvadel-cli convert IN OUT: converts IN into OUT, in the format OUT's extension names,
// a slice at a time, so that the memory it needs does not grow with the file.
// morvadel-cli convert IN... DIR --to EXT: converts many files (or every sound file of a
// folder) into DIR, each under its own base name, several at once.

#include "audio/Resample.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "cli/Cli.h"
#include "cli/VoiceArgs.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace morvadel::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConvertUsage =
    "convert IN OUT [--voice-name NAME] [--resample | --rate HZ] | "
    "convert IN... DIR --to fzv|wav|txw [--voice-name NAME] [--resample | --rate HZ]";

// A host for one of several conversions that run at once: it answers the voice-name box
// and keeps what the conversion would show, to be printed in one piece.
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

// The message for a conversion that did not succeed, naming the file where the text
// does not already, and why.
std::string FailureText(const HandlerResult& result, const std::string& in, const std::string& out, bool loaded) {
    const std::string inName = fs::path(in).filename().string();
    const std::string outName = fs::path(out).filename().string();
    std::string text;
    if (result.IsFailed()) {
        text = result.message;
    } else if (!loaded) {
        text = std::string(kCouldNotLoadText) + " '" + inName + "': not a sound file";
    } else {
        text = std::string(kCouldNotSaveText) + " '" + outName + "': no format saves \"" +
               fs::path(out).extension().string() + "\" files";
    }
    if (text.find(inName) == std::string::npos && text.find(outName) == std::string::npos)
        text = inName + ": " + text;
    return text;
}

// The refusal of a target whose extension no format saves, before the source is read;
// empty when a format saves it (or it has no extension, which the save reports).
std::string TargetRefusal(const std::string& out) {
    const std::string extension = FileExtension(out);
    if (extension.empty() || SoundFormats().FindSaveFormat(extension) >= 0) return {};
    return FailureText(HandlerResult::Declined(), "", out, true);
}

// Converts one file; the text to show when it failed (empty when done), and its note.
std::string ConvertOne(const std::string& in, const std::string& out, Host& host, const VoiceOptions& options,
                       std::string& note) {
    if (std::string refusal = TargetRefusal(out); !refusal.empty()) return refusal;
    const HandlerResult converted = ConvertSoundFile(SoundFormats(), in, out, host, options);
    if (converted) {
        note = converted.message;   // the samples a saver had to clip
        return {};
    }
    // A load that no format took comes back as the plain load text.
    const bool loaded = !(converted.IsFailed() && converted.message == kCouldNotLoadText);
    return FailureText(loaded ? converted : HandlerResult::Declined(), in, out, loaded);
}

// The files a folder given as input stands for: its sound files, by name.
std::vector<fs::path> SoundFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string extension = FileExtension(name);
        if (SoundFormats().IsPlayable(name) || (SoundFormats().FindLoadFormat(extension) >= 0 &&
                                                !SoundFormats().IsTransferOnly(name)))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int RunBatch(const Args& args, const std::string& to, const VoiceOptions& options) {
    const std::string extension = to.rfind('.', 0) == 0 ? to.substr(1) : to;
    if (extension.empty() || SoundFormats().FindSaveFormat(extension) < 0) {
        std::cerr << kCouldNotSaveText << ": no format saves \"." << extension << "\" files" << std::endl;
        return kFailed;
    }
    const fs::path folder = args.positional.back();
    std::error_code ec;
    if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec)) {
        std::cerr << "Could not create the folder '" << folder.string() << "'" << std::endl;
        return kFailed;
    }

    struct Job {
        fs::path in;
        fs::path out;
        std::string failure;
        std::string note;
    };
    std::vector<Job> jobs;
    bool missing = false;
    for (std::size_t i = 0; i + 1 < args.positional.size(); ++i) {
        const fs::path in = fs::absolute(args.positional[i], ec);
        if (fs::is_directory(in, ec)) {
            for (const fs::path& file : SoundFilesIn(in)) jobs.push_back({file, {}, {}, {}});
        } else if (fs::is_regular_file(in, ec)) {
            jobs.push_back({in, {}, {}, {}});
        } else {
            std::cerr << "File not found: '" << args.positional[i] << "'" << std::endl;
            missing = true;
        }
    }
    // Each file keeps its base name; a second file of the same base name would overwrite
    // the first, so it is refused.
    std::set<fs::path> targets;
    for (Job& job : jobs) {
        job.out = folder / job.in.filename().replace_extension("." + extension);
        if (!targets.insert(job.out).second)
            job.failure = job.in.filename().string() + ": another input already makes '" + job.out.filename().string() + "'";
    }

    const auto voiceName = args.Get("--voice-name");
    std::atomic<std::size_t> next{0};
    std::mutex printing;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            Job& job = jobs[i];
            if (job.failure.empty()) {
                // Unnamed, each voice is named after its file.
                BatchHost host(voiceName.value_or(job.in.stem().string()));
                job.failure = ConvertOne(job.in.string(), job.out.string(), host, options, job.note);
                for (const std::string& m : host.messages) job.note += (job.note.empty() ? "" : " ") + m;
            }
            const std::lock_guard<std::mutex> lock(printing);
            if (!job.failure.empty()) std::cerr << job.failure << std::endl;
            if (!job.note.empty()) std::cerr << job.in.filename().string() << ": " << job.note << std::endl;
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<std::size_t>(jobs.size(), 1));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    const bool failed = missing || std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return !j.failure.empty(); });
    return failed ? kFailed : kOk;
}

int RunConvert(const Args& args) {
    const Command usage{"convert", kConvertUsage, {}, nullptr};
    if (args.positional.size() < 2) return Usage(usage);
    if (!OnlyTheseOptions(args, {"--voice-name", "--to", "--resample", "--rate"})) return Usage(usage);
    std::string problem;
    const std::optional<VoiceOptions> options = ParseVoiceOptions(args, false, problem);
    if (!options) {
        std::cerr << "morvadel-cli convert: " << problem << "\n";
        return Usage(usage);
    }
    std::error_code ec;
    const auto to = args.Get("--to");
    if (to || args.positional.size() > 2 || fs::is_directory(args.positional.back(), ec)) {
        if (!to) return Usage(usage);
        return RunBatch(args, *to, *options);
    }

    const std::string in = fs::absolute(args.positional[0], ec).string();
    if (ec || !fs::is_regular_file(in, ec)) {
        std::cerr << "File not found: '" << args.positional[0] << "'" << std::endl;
        return kFailed;
    }
    const std::string out = args.positional[1];

    CliHost host;
    // Unanswered, the voice-name box gives its proposed text, "FZ voice".
    if (auto name = args.Get("--voice-name")) host.inputAnswer = *name;
    std::string note;
    const std::string failure = ConvertOne(in, out, host, *options, note);
    if (!failure.empty()) {
        host.ShowMessage(failure);
        return kFailed;
    }
    if (!note.empty()) host.ShowMessage(fs::path(out).filename().string() + ": " + note);
    return kOk;
}

} // namespace

MORVADEL_CLI_COMMAND("convert", kConvertUsage, {"--resample"}, &RunConvert);

} // namespace morvadel::cli
