#include "audio/ConvertBatch.h"

#include "audio/Sound.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace morvadel {

namespace {

// The CPUs this process may run on: fewer than the machine has under taskset or in a
// cpuset.
std::size_t UsableCpus() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

namespace fs = std::filesystem;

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

} // namespace

std::vector<BatchFile> PlanBatch(const std::vector<std::string>& sources, const std::string& folder,
                                 const std::string& extension) {
    std::vector<BatchFile> files;
    files.reserve(sources.size());
    std::set<fs::path> targets;
    for (const std::string& source : sources) {
        BatchFile file;
        file.source = source;
        const fs::path target = fs::path(folder) / fs::path(source).filename().replace_extension("." + extension);
        file.target = target.string();
        if (!targets.insert(target).second)
            file.failure = fs::path(source).filename().string() + ": another input already makes '" +
                           target.filename().string() + "'";
        files.push_back(std::move(file));
    }
    return files;
}

std::string ConvertExplained(const TFormatTable& formats, const std::string& source, const std::string& target,
                             Host& host, const VoiceOptions& options, std::string& note) {
    // A target whose extension no format saves is refused before the source is read; one
    // without an extension is left to the save, which says so.
    const std::string extension = FileExtension(target);
    if (!extension.empty() && formats.FindSaveFormat(extension) < 0)
        return FailureText(HandlerResult::Declined(), "", target, true);
    const HandlerResult converted = ConvertSoundFile(formats, source, target, host, options);
    if (converted) {
        note = converted.message;   // the samples a saver had to clip
        return {};
    }
    // A load that no format took comes back as the plain load text.
    const bool loaded = !(converted.IsFailed() && converted.message == kCouldNotLoadText);
    return FailureText(loaded ? converted : HandlerResult::Declined(), source, target, loaded);
}

void ConvertBatch(const TFormatTable& formats, std::vector<BatchFile>& files, const VoiceOptions& options,
                  const std::optional<std::string>& voiceName, const BatchEvents& events, std::size_t threads) {
    std::atomic<std::size_t> next{0};
    std::size_t started = 0;
    std::mutex reporting;
    const auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            if (events.stop && events.stop->load()) continue;
            BatchFile& file = files[i];
            if (file.failure.empty()) {
                if (events.started) {
                    const std::lock_guard<std::mutex> lock(reporting);
                    events.started(i, ++started);
                }
                // Unnamed, each voice is named after its file.
                BatchHost host(voiceName.value_or(fs::path(file.source).stem().string()));
                try {
                    file.failure = ConvertExplained(formats, file.source, file.target, host, options, file.note);
                } catch (const std::exception& error) {
                    file.failure = fs::path(file.source).filename().string() + ": " + error.what();
                }
                for (const std::string& m : host.messages) file.note += (file.note.empty() ? "" : " ") + m;
                file.done = file.failure.empty();
            }
            if (events.finished) {
                const std::lock_guard<std::mutex> lock(reporting);
                events.finished(i);
            }
        }
    };
    if (threads == 0) threads = UsableCpus();
    threads = std::min(threads, std::max<std::size_t>(files.size(), 1));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

} // namespace morvadel
