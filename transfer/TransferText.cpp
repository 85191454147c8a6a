/*
 * Turns names, byte counts and times into the wording shown to the user. The functions keep no
 * state and can be called in any order. ProgressLine and SummaryText share DurationText for their
 * times, but a running transfer's sizes are rounded down while the summary's go through
 * KilobytesText.
 */
#include "transfer/TransferText.h"

#include "transfer/FzProtocol.h"
#include "transfer/TransferEngine.h"

#include <cstdio>
#include <filesystem>

namespace morvadel {

// O'Neil becomes 'O''Neil', so a quote inside the name can be told from the closing one.
std::string Quoted(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// numbersLeft shows up only when receiving voices or banks; the other texts ignore it.
std::string ProgressText(bool sending, std::uint8_t dumpType, const std::string& dumpName,
                         int kilobytes, int numbersLeft) {
    const std::string kb = std::to_string(kilobytes);
    const std::string left = std::to_string(numbersLeft);
    if (sending) {
        switch (dumpType) {
        case kDumpVoice: return "Sending voice [ " + dumpName + " ],  " + kb + " kB left";
        case kDumpBank: return "Sending bank [ " + dumpName + " ],  " + kb + " kB left";
        default: return "Sending [ " + dumpName + " ], " + kb + " kB left";   // full, effect
        }
    }
    switch (dumpType) {
    case kDumpVoice:
        return "Receiving voice [ " + dumpName + " ], " + kb + " kB left,  " + left + " voices left";
    case kDumpBank:
        return "Receiving bank [ " + dumpName + " ], " + kb + " kB left,  " + left + " banks left";
    default: return "Receiving [ " + dumpName + " ], " + kb + " kB left";   // full, effect
    }
}

std::string TransferErrorText(const std::string& dumpName, const std::string& detail) {
    return "Error while transferring " + dumpName + "  : " + detail;
}

std::string DeviceMissingText(const std::string& direction, const std::string& name) {
    if (name.empty())
        return "No MIDI " + direction + " device is selected.";
    return "The MIDI " + direction + " device " + Quoted(name) + " is not installed.";
}

std::string LostMessagesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " MIDI message" : " MIDI messages") +
           " from the FZ could not be taken in time and were lost.";
}

std::string DurationText(std::int64_t ms) {
    // Negative times count as 0, and adding 500 rounds to the nearest second: 3499 ms gives 3,
    // 3500 ms gives 4. Rounding comes before the choice of format, so 3599500 ms reads "1:00:00"
    // and not "60:00".
    const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

std::string KilobytesText(std::int64_t bytes) {
    // Rounds to the nearest kilobyte: 1535 bytes give 1, 1536 give 2. 100 bytes would give 0 and
    // are raised to 1 below, while 0 bytes stay "0 kB".
    std::int64_t kilobytes = (bytes + 512) / 1024;
    if (bytes > 0 && kilobytes == 0) kilobytes = 1;
    return std::to_string(kilobytes) + " kB";
}

std::string ProgressLine(const TransferProgress& progress) {
    std::string line;
    // A single dump has runCount 0 and gets no prefix, and neither does a run of one.
    if (progress.runCount > 1)
        line = std::string(progress.dumpType == kDumpBank ? "bank " : "voice ") +
               std::to_string(progress.runIndex) + " of " + std::to_string(progress.runCount) + ", ";
    // Returning here also keeps a total of 0 out of the division below.
    if (progress.bytesTotal <= 0) return line + "waiting for the FZ";
    // Multiplying first keeps the integer division from giving 0 until the end: 12288 of 49152
    // bytes is 1228800 / 49152 = 25.
    const std::int64_t percent = progress.bytesDone * 100 / progress.bytesTotal;
    line += std::to_string(progress.bytesDone / 1024) + " of " + std::to_string(progress.bytesTotal / 1024) +
            " kB, " + std::to_string(percent) + "%";
    // A negative msLeft means there is no rate yet, so the estimate is left out.
    if (progress.msLeft >= 0) line += ", " + DurationText(progress.msLeft) + " left";
    return line;
}

std::string SummaryText(bool sending, const std::string& sentName,
                        const std::vector<std::string>& files, std::uint8_t dumpType,
                        std::int64_t bytes, std::int64_t elapsedMs) {
    std::string what;
    // Sending uses sentName and ignores files; receiving does the reverse. One file is named
    // without its folder, any other number is given as a count.
    if (sending) {
        what = "Sent " + sentName;
    } else if (files.size() == 1) {
        what = "Received " + std::filesystem::path(files.front()).filename().string();
    } else {
        what = "Received " + std::to_string(files.size()) +
               (dumpType == kDumpBank ? " banks" : " voices");
    }
    return what + ", " + KilobytesText(bytes) + " in " + DurationText(elapsedMs);
}

} // namespace morvadel
