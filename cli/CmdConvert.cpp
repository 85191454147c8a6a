// morvadel-cli convert IN OUT: converts IN into OUT, in the format OUT's extension names,
// a slice at a time, so that the memory it needs does not grow with the file.
// morvadel-cli convert IN... DIR --to EXT: converts many files (or every sound file of a
// folder) into DIR, each under its own base name, several at once.

#include "audio/ConvertBatch.h"
#include "audio/Resample.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "cli/Cli.h"
#include "cli/VoiceArgs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

namespace morvadel::cli {

namespace {

namespace fs = std::filesystem;

// Converts sound files from the command line, in one of two forms. RunConvert checks the arguments
// and reads the voice options, then either converts one file itself or passes the work to
// RunBatch. RunBatch checks the target format and the output folder, gathers the sources, has
// PlanBatch turn them into jobs and reports on each as it finishes. In both forms a file that
// could not be converted makes the command return kFailed.
constexpr const char* kConvertUsage =
    "convert IN OUT [--voice-name NAME] [--resample | --rate HZ] | "
    "convert IN... DIR --to fzv|wav|txw [--voice-name NAME] [--resample | --rate HZ]";

// The files a folder given as input stands for: its sound files, by name.
std::vector<fs::path> SoundFilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string extension = FileExtension(name);
        // FindLoadFormat gives an index, so 0 is a valid format and only a negative value means
        // that none was found. Names that are transfer only are left out unless they are playable.
        if (SoundFormats().IsPlayable(name) || (SoundFormats().FindLoadFormat(extension) >= 0 &&
                                                !SoundFormats().IsTransferOnly(name)))
            files.push_back(entry.path());
    }
    // A directory iterator gives its entries in no fixed order; sorting makes the order of the
    // jobs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

int RunBatch(const Args& args, const std::string& to, const VoiceOptions& options) {
    // Accepts "wav" and ".wav" alike: rfind from position 0 can match only at the very start. A
    // lone "." leaves an empty extension, which the next test refuses.
    const std::string extension = to.rfind('.', 0) == 0 ? to.substr(1) : to;
    if (extension.empty() || SoundFormats().FindSaveFormat(extension) < 0) {
        std::cerr << kCouldNotSaveText << ": no format saves \"." << extension << "\" files" << std::endl;
        return kFailed;
    }
    const fs::path folder = args.positional.back();
    std::error_code ec;
    // create_directories also returns false for a folder that exists already, so that case has to
    // be asked about first.
    if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec)) {
        std::cerr << "Could not create the folder '" << folder.string() << "'" << std::endl;
        return kFailed;
    }

    std::vector<std::string> sources;
    bool missing = false;
    // The last path is the output folder, so the loop stops one short of it: with "a.wav b.wav
    // out" it takes 0 and 1.
    for (std::size_t i = 0; i + 1 < args.positional.size(); ++i) {
        const fs::path in = fs::absolute(args.positional[i], ec);
        if (fs::is_directory(in, ec)) {
            for (const fs::path& file : SoundFilesIn(in)) sources.push_back(file.string());
        } else if (fs::is_regular_file(in, ec)) {
            sources.push_back(in.string());
        } else {
            std::cerr << "File not found: '" << args.positional[i] << "'" << std::endl;
            // A missing input does not stop the batch. The other files are still converted, and
            // the flag makes the command fail at the end.
            missing = true;
        }
    }
    std::vector<BatchFile> jobs = PlanBatch(sources, folder.string(), extension);
    BatchEvents events;
    // Looks the job up by its index in the same vector that ConvertBatch is given, so jobs must
    // keep its size and order until that call returns.
    events.finished = [&](std::size_t i) {
        const BatchFile& job = jobs[i];
        if (!job.failure.empty()) std::cerr << job.failure << std::endl;
        if (!job.note.empty()) std::cerr << fs::path(job.source).filename().string() << ": " << job.note << std::endl;
    };
    ConvertBatch(SoundFormats(), jobs, options, args.Get("--voice-name"), events);

    const bool failed = missing || std::any_of(jobs.begin(), jobs.end(), [](const BatchFile& j) { return !j.failure.empty(); });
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
    // Any one of these three signs selects the batch form. That form needs --to, because a folder
    // has no extension to name the format: "a.wav b.wav out" without it gets the usage text.
    if (to || args.positional.size() > 2 || fs::is_directory(args.positional.back(), ec)) {
        if (!to) return Usage(usage);
        return RunBatch(args, *to, *options);
    }

    const std::string in = fs::absolute(args.positional[0], ec).string();
    // ec still holds the result of fs::absolute here; it has to be tested before is_regular_file
    // overwrites it.
    if (ec || !fs::is_regular_file(in, ec)) {
        std::cerr << "File not found: '" << args.positional[0] << "'" << std::endl;
        return kFailed;
    }
    const std::string out = args.positional[1];

    CliHost host;
    // Unanswered, the voice-name box gives its proposed text, "FZ voice".
    if (auto name = args.Get("--voice-name")) host.inputAnswer = *name;
    std::string note;
    const std::string failure = ConvertExplained(SoundFormats(), in, out, host, *options, note);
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
