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
    // Taking the file name first means that "a.b/kick" gives no extension rather than ".b/kick".
    std::string name = fs::path(path).filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold in non-ASCII names.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsRegularFile(const std::string& path) {
    // With the error_code overload, a missing or unreadable path gives false instead of throwing;
    // a folder gives false too.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}
} // namespace

// Empty when no folder is known, which callers take as "no temporary voice possible". A folder
// "/x" and a folder "/x/" give the same path, which matters because PrepareSend compares it as
// text.
std::string TransferEngine::TemporaryVoicePath() const {
    std::string folder = tempDirectory_ ? tempDirectory_() : std::string();
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + kTemporaryVoiceName;
}

// Runs the checks, the preparation and the start in turn, each only if the one before succeeded.
// The returned result tells only whether the send started; its outcome comes later through Finish.
TransferResult TransferEngine::SendButtClick(const SendChoices& choices) {
    TransferResult result;
    DumpFileHeader header;
    if (!ValidateSend(choices) || !PrepareSend(choices, result, header)) return result;
    StartSend(choices, result, header);
    return result;
}

// Changes no engine state, so a refusal here leaves everything as it was. A busy engine refuses
// without a message.
bool TransferEngine::ValidateSend(const SendChoices& choices) {
    if (IsBusy()) return false;
    if (choices.file.empty()) {
        host_.ShowMessage("No file selected");
        return false;
    }
    if (!IsRegularFile(choices.file)) {
        host_.ShowMessage(choices.file + " does not exist");
        return false;
    }
    // Channels are 0-based here and 1-based in the text: 15 is the user's channel 16.
    if (choices.channel < 0 || choices.channel > 15) {
        host_.ShowMessage("MIDI channels run from 1 to 16.");
        return false;
    }
    return true;
}

// On true, transferFile_ is open for reading and header is filled, and StartSend takes over both.
// On false no port has been opened yet.
bool TransferEngine::PrepareSend(const SendChoices& choices, TransferResult& result,
                                 DumpFileHeader& header) {
    state_.DumpName = fs::path(choices.file).filename().string();
    const std::string temporaryVoice = TemporaryVoicePath();
    result.sentFile = choices.file;
    // A prefix test: ".fzv" or ".FZB" counts as a dump file, while ".wav" or no extension at all
    // goes to the converter.
    if (LowerExtension(choices.file).rfind(".fz", 0) != 0) {
        if (temporaryVoice.empty()) {
            host_.ShowMessage(kCouldNotCreateTemporary);
            return false;
        }
        VoiceWriter write = converter_ ? converter_(choices.file) : VoiceWriter();
        if (!write) {
            result.sentFile.clear();
            host_.ShowMessage("Could not load " + choices.file + ", file transfer aborted.");
            return false;
        }
        // From here on the send names the temporary voice, also when it cannot be written.
        result.sentFile = result.temporaryVoice = temporaryVoice;
        result.temporaryVoiceKept = true;
        if (!write(temporaryVoice)) {
            host_.ShowMessage(kCouldNotCreateTemporary);
            return false;
        }
    } else if (!temporaryVoice.empty() && choices.file == temporaryVoice) {
        // The voice kept after an error from the FZ, sent again and then removed.
        result.temporaryVoice = temporaryVoice;
        // Marking it as kept lets RemoveTemporaryVoice delete it later, as for a fresh conversion.
        result.temporaryVoiceKept = true;
    }
    const std::string& file = result.sentFile;

    // The first failed check gives the message, and header fields are looked at only once the read
    // was kOk. Full and effect dumps skip the number check, as does a send to the FZ's current
    // number.
    FileHeaderRead read = ReadFileHeader(file);
    std::string refusal;
    if (read.result == FileHeaderRead::kCannotOpen) {
        refusal = "Could not open " + Quoted(file) + ", file transfer aborted.";
    } else if (read.result != FileHeaderRead::kOk) {
        refusal = "Not a valid FZ file";
    } else if (read.header.dumpType > kDumpEffect) {
        refusal = "Not a valid FZ file (unknown dump type " + std::to_string(read.header.dumpType) + ")";
    } else if (read.header.dumpSize > 0 &&
               read.fileSize < static_cast<std::uint64_t>(read.header.dumpSize) * kKilobyte) {
        refusal = "Not a valid FZ file (" + std::to_string(read.fileSize) + " bytes, its header says " +
                  std::to_string(read.header.dumpSize * kKilobyte) + ")";
    } else if (!choices.current && (read.header.dumpType == kDumpVoice || read.header.dumpType == kDumpBank) &&
               (choices.sendTo < 1 || choices.sendTo > (read.header.dumpType == kDumpBank ? fz::kMaxBanks : fz::kMaxVoices))) {
        refusal = read.header.dumpType == kDumpBank ? "Bank numbers run from 1 to 8."
                                                    : "Voice numbers run from 1 to 64.";
    }
    // A dump file sent as it is; the check says why itself when it refuses.
    if (refusal.empty() && result.temporaryVoice.empty() && dumpCheck_ && !dumpCheck_(read.header)) return false;
    std::string reason;
    if (refusal.empty() && !transferFile_.OpenRead(file, reason))
        refusal = "Could not open " + Quoted(file) + ": " + reason + ", file transfer aborted.";
    if (!refusal.empty()) {
        // Does nothing for a dump file the user chose, because temporaryVoice is empty then; only
        // a temporary voice is deleted.
        RemoveTemporaryVoice(result);
        host_.ShowMessage(refusal);
        return false;
    }
    header = read.header;
    return true;
}

bool TransferEngine::StartSend(const SendChoices& choices, TransferResult& result,
                               const DumpFileHeader& header) {
    host_.ShowMessage(kRemoteModeReminder);
    if (!OpenMidiPorts(choices.inDevice, choices.outDevice)) {
        // The file was opened in PrepareSend, and Finish, which normally closes it, does not run
        // when the ports fail to open.
        transferFile_.Close();
        RemoveTemporaryVoice(result);
        return false;
    }
    result.started = true;
    // The engine keeps its own copy because the transfer outlives this call; Finish removes the
    // temporary voice and reports the result from it.
    sendResult_ = result;
    sentName_ = fs::path(choices.file).filename().string();
    completedFiles_.clear();
    channel_ = choices.channel;
    state_.Sending = true;
    // Sent 0-based: sendTo 5 becomes 4.
    state_.CurrentNumber = choices.current ? kNoNumber : static_cast<std::uint8_t>(choices.sendTo - 1);
    state_.DumpType = header.dumpType;
    state_.BankCount = header.bankCount;
    state_.VoiceCount = header.voiceCount;
    state_.WaveSize = header.waveSize;
    state_.DumpSize = static_cast<std::uint16_t>(header.dumpSize);
    // Counts the blocks still to send, down to 0.
    state_.BlockCounter = kBlocksPerKilobyte * header.dumpSize;
    state_.DumpExtension = DumpExtensionFor(state_.DumpType);
    std::uint8_t direction =
        state_.DumpType == kDumpFull && choices.merge ? kDirectionMerge : kDirectionLoad;
    state_.AckMessage = BuildAcknowledge(channel_);
    state_.ErrorMessage = BuildError(channel_);
    // An empty lastBlock_ means no data block has gone out yet; OnSendError relies on this to
    // recognise a refused header.
    lastBlock_.clear();
    blockFailures_ = 0;
    phase_ = Phase::kAnnouncing;
    dumpStartMs_ = -1;
    ReportProgress();
    // The request waits for the ports to settle, and the header waits again after the request.
    // Finish raises generation_, so a cancel during either pause drops the remaining steps. The
    // direction is captured by value, as this function has returned by then.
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
    // Only in this phase does Dispatch pass acknowledges to OnSendAcknowledge.
    phase_ = Phase::kAnnounced;
    DumpStarted();
    // Pause stopped the timer, so without this a silent FZ would leave the send waiting without
    // end.
    RestartTimer();
}

// The first acknowledge answers the header and brings block 1; each later one confirms the block
// before it. A dump of 32 blocks therefore takes 33 acknowledges, the last answered by the end
// message.
void TransferEngine::OnSendAcknowledge() {
    RestartTimer();
    if (state_.BlockCounter <= 0) {
        Send(BuildEnd(channel_));
        // The file and its bytes are recorded before Finish, which builds the summary from them.
        completedFiles_.push_back(sendResult_.sentFile);
        bytesCompleted_ += static_cast<std::int64_t>(kKilobyte) * state_.DumpSize;
        Finish(true, {});
        return;
    }
    std::uint8_t data[kBlockDataSize] = {};
    // The size was checked in PrepareSend, but the file may have shrunk since; a short block is
    // not padded and sent.
    if (transferFile_.Read(data, sizeof data) != sizeof data) {
        Send(state_.ErrorMessage);
        Finish(false, TransferErrorText(state_.DumpName, "Could not read " + Quoted(sendResult_.sentFile) +
                                                             ": the file is shorter than its header says."));
        return;
    }
    lastBlock_ = BuildDataBlock(channel_, data);
    blockFailures_ = 0;
    Send(lastBlock_);
    // Tested before the decrement, so the status shows at the first block and then once per
    // kilobyte.
    if (state_.BlockCounter % kBlocksPerKilobyte == 0) UpdateStatus(true);
    --state_.BlockCounter;
    ReportProgress();
}

// Repeats the stored block without touching the file position or BlockCounter. False hands the
// failure to Dispatch, which ends the transfer and keeps the temporary voice.
bool TransferEngine::OnSendError() {
    // An error in answer to the dump header refuses the dump as a whole.
    if (lastBlock_.empty() || ++blockFailures_ >= kBlockTries) return false;
    RestartTimer();
    Send(lastBlock_);
    // BlockCounter already fell when the block went out: with 32 blocks, 31 left means block 1, so
    // no 1 is added as in receiving.
    int number = kBlocksPerKilobyte * state_.DumpSize - state_.BlockCounter;
    host_.SetStatus("Error from FZ at block " + std::to_string(number) + " of [ " + state_.DumpName +
                    " ]: sent it again (try " + std::to_string(blockFailures_ + 1) + " of " +
                    std::to_string(kBlockTries) + ")");
    return true;
}

void TransferEngine::RemoveTemporaryVoice(TransferResult& result) {
    if (result.temporaryVoice.empty() || !result.temporaryVoiceKept) return;
    std::error_code ec;
    // The error_code keeps a failed removal from throwing; a file already gone is no error.
    fs::remove(result.temporaryVoice, ec);
    result.temporaryVoiceKept = false;
}

} // namespace morvadel
