// Sending: a dump file unchanged, or a sample file converted to a temporary voice;
// one data block for each acknowledge from the FZ.

#include "transfer/DumpFile.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace morvadel {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTemporaryVoiceName = "tmp.fzv";
constexpr const char* kCouldNotCreateTemporary =
    "Could not create temporary file, file transfer aborted.";

//! The text from the last "." of the file name (not of a folder), lower case.
std::string LowerExtension(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}
} // namespace

std::string TransferEngine::TemporaryVoicePath() const {
    std::string folder = tempDirectory_ ? tempDirectory_() : std::string();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + kTemporaryVoiceName;
}

bool TransferEngine::SendButtClick(const SendChoices& choices) {
    if (IsBusy()) return false;
    if (SelectedFile.empty()) {
        host_.ShowMessage("No file selected");
        return false;
    }
    if (!IsRegularFile(SelectedFile)) {
        host_.ShowMessage(SelectedFile + " does not exist");
        return false;
    }
    if (choices.channel < 0 || choices.channel > 15) {
        host_.ShowMessage("MIDI channels run from 1 to 16.");
        return false;
    }
    state_.DumpName = fs::path(SelectedFile).filename().string();
    const std::string temporaryVoice = TemporaryVoicePath();
    if (LowerExtension(SelectedFile).rfind(".fz", 0) != 0) {
        if (temporaryVoice.empty()) {
            host_.ShowMessage(kCouldNotCreateTemporary);
            return false;
        }
        ConvertResult result = converter_ ? converter_(SelectedFile, temporaryVoice)
                                          : ConvertResult::kCouldNotLoad;
        if (result == ConvertResult::kCouldNotLoad) {
            host_.ShowMessage("Could not load " + SelectedFile + ", file transfer aborted.");
            return false;
        }
        SelectedFile = temporaryVoice;
        if (result == ConvertResult::kCouldNotCreate) {
            host_.ShowMessage(kCouldNotCreateTemporary);
            return false;
        }
    }
    // The temporary voice is removed when its send ends, also a second send of it.
    temporaryVoice_ = (!temporaryVoice.empty() && SelectedFile == temporaryVoice) ? temporaryVoice
                                                                                  : std::string();
    sentFile_ = SelectedFile;

    FileHeaderRead read = ReadFileHeader(SelectedFile);
    std::string refusal;
    if (read.result == FileHeaderRead::kCannotOpen) {
        refusal = "Could not open " + Quoted(SelectedFile) + ", file transfer aborted.";
    } else if (read.result != FileHeaderRead::kOk) {
        refusal = "Not a valid FZ file";
    } else if (read.header.dumpType > kDumpEffect) {
        refusal = "Not a valid FZ file (unknown dump type " + std::to_string(read.header.dumpType) + ")";
    } else if (read.header.dumpSize > 0 &&
               read.fileSize < static_cast<std::uint64_t>(read.header.dumpSize) * kKilobyte) {
        refusal = "Not a valid FZ file (" + std::to_string(read.fileSize) + " bytes, its header says " +
                  std::to_string(read.header.dumpSize * kKilobyte) + ")";
    } else if (!choices.current && (read.header.dumpType == kDumpVoice || read.header.dumpType == kDumpBank) &&
               (choices.sendTo < 1 || choices.sendTo > (read.header.dumpType == kDumpBank ? 8 : 64))) {
        refusal = read.header.dumpType == kDumpBank ? "Bank numbers run from 1 to 8."
                                                    : "Voice numbers run from 1 to 64.";
    }
    std::string reason;
    if (refusal.empty() && !transferFile_.OpenRead(SelectedFile, reason))
        refusal = "Could not open " + Quoted(SelectedFile) + ": " + reason + ", file transfer aborted.";
    if (!refusal.empty()) {
        RemoveTemporaryVoice();
        host_.ShowMessage(refusal);
        return false;
    }

    host_.ShowMessage(kRemoteModeReminder);
    if (!OpenMidiPorts(choices.inDevice, choices.outDevice)) {
        transferFile_.Close();
        RemoveTemporaryVoice();
        return false;
    }
    completedFiles_.clear();
    channel_ = choices.channel;
    state_.Sending = true;
    state_.CurrentNumber = choices.current ? kNoNumber : static_cast<std::uint8_t>(choices.sendTo - 1);
    state_.DumpType = read.header.dumpType;
    state_.BankCount = read.header.bankCount;
    state_.VoiceCount = read.header.voiceCount;
    state_.WaveSize = read.header.waveSize;
    state_.DumpSize = static_cast<std::uint16_t>(read.header.dumpSize);
    state_.BlockCounter = kBlocksPerKilobyte * read.header.dumpSize;
    state_.DumpExtension = DumpExtensionFor(state_.DumpType);
    std::uint8_t direction =
        state_.DumpType == kDumpFull && choices.merge ? kDirectionMerge : kDirectionLoad;
    state_.AckMessage = BuildAcknowledge(channel_);
    state_.ErrorMessage = BuildError(channel_);
    phase_ = Phase::kAnnouncing;
    Pause(kPortSettleMs, [this, direction] {
        Send(BuildTransferRequest(channel_, RequestFor(state_.DumpType, state_.CurrentNumber, direction)));
        transferFile_.Rewind();
        Pause(kHeaderPauseMs, [this] { SendDumpHeader(); });
    });
    return true;
}

void TransferEngine::SendDumpHeader() {
    DumpHeader header;
    header.dumpType = state_.DumpType;
    header.bankCount = state_.BankCount;
    header.voiceCount = state_.VoiceCount;
    header.waveSize = state_.WaveSize;
    SetHeaderNumbers(header, state_.CurrentNumber);
    Send(BuildDumpHeader(channel_, header));
    phase_ = Phase::kAnnounced;
    RestartTimer();
}

void TransferEngine::OnSendAcknowledge() {
    RestartTimer();
    if (state_.BlockCounter <= 0) {
        Send(BuildEnd(channel_));
        completedFiles_.push_back(sentFile_);
        Finish(true, {});
        return;
    }
    std::uint8_t data[kBlockDataSize] = {};
    if (transferFile_.Read(data, sizeof data) != sizeof data) {
        Send(state_.ErrorMessage);
        Finish(false, TransferErrorText(state_.DumpName, "Could not read " + Quoted(sentFile_) +
                                                             ": the file is shorter than its header says."));
        return;
    }
    Send(BuildDataBlock(channel_, data));
    if (state_.BlockCounter % kBlocksPerKilobyte == 0) UpdateStatus(true);
    --state_.BlockCounter;
}

void TransferEngine::RemoveTemporaryVoice() {
    if (temporaryVoice_.empty()) return;
    std::error_code ec;
    fs::remove(temporaryVoice_, ec);
    if (SelectedFile == temporaryVoice_) SelectedFile = host_.BrowserSelectedFile();
    temporaryVoice_.clear();
}

} // namespace morvadel
