#include "transfer/TransferText.h"

#include "transfer/FzProtocol.h"

namespace morvadel {

std::string Quoted(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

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

} // namespace morvadel
