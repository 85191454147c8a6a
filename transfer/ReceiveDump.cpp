// Receiving: requests, the FZ's dump header, data blocks and end, one file per dump.

#include "transfer/DumpFile.h"
#include "transfer/TransferEngine.h"
#include "transfer/TransferText.h"

#include <filesystem>
#include <system_error>

namespace morvadel {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTempFileName = "fz_tmp.fz";

bool ValidNumber(std::uint8_t dumpType, int n) {
    if (dumpType == kDumpVoice) return n >= 1 && n <= fz::kMaxVoices;
    if (dumpType == kDumpBank) return n >= 1 && n <= fz::kMaxBanks;
    return true;
}

std::string NumberRangeText(std::uint8_t dumpType) {
    return dumpType == kDumpBank ? "Bank numbers run from 1 to 8." : "Voice numbers run from 1 to 64.";
}
} // namespace

void TransferEngine::RemoveTempFile() {
    // Only the file this dump created goes: whatever else stands there now is left.
    if (!createdTempFile_) return;
    transferFile_.Remove();
    createdTempFile_ = false;
    tempFileRemoved_ = true;
}

std::string TransferEngine::KeptNote() const {
    std::string note;
    auto line = [&note](const std::string& text) { note += (note.empty() ? "" : "\n") + text; };
    if (!completedFiles_.empty()) {
        std::string list;
        for (const auto& file : completedFiles_) list += (list.empty() ? "" : ", ") + Quoted(file);
        line((completedFiles_.size() == 1 ? "The dump completed before is kept: "
                                          : "The dumps completed before are kept: ") + list + ".");
    }
    if (createdTempFile_) {
        const std::string& path = transferFile_.Path();
        if (!transferFile_.StillAtPath())
            line("The dump written to " + Quoted(path) + " is no longer there; nothing of it was kept.");
        else if (tempFileComplete_)
            line("The dump was kept as " + Quoted(path) + ".");
        else
            line("The incomplete dump was kept as " + Quoted(path) + ".");
    } else if (tempFileRemoved_ && completedFiles_.empty()) {
        line("The incomplete dump was removed; no file was kept.");
    }
    return note;
}

bool TransferEngine::RecButtClick(const ReceiveChoices& choices) {
    if (IsBusy()) return false;
    if (choices.dumpType > kDumpEffect) {
        host_.ShowMessage("Unknown dump type " + std::to_string(choices.dumpType) + ".");
        return false;
    }
    if (choices.channel < 0 || choices.channel > 15) {
        host_.ShowMessage("MIDI channels run from 1 to 16.");
        return false;
    }
    if (choices.multiple &&
        (!ValidNumber(choices.dumpType, choices.from) || !ValidNumber(choices.dumpType, choices.to))) {
        host_.ShowMessage(NumberRangeText(choices.dumpType));
        return false;
    }
    if (choices.multiple) {
        state_.CurrentNumber = static_cast<std::uint8_t>(choices.from - 1);
        state_.LastNumber = static_cast<std::uint8_t>(choices.to - 1);
    } else {
        state_.CurrentNumber = state_.LastNumber = kNoNumber;
    }
    state_.DumpType = choices.dumpType;
    state_.Sending = false;
    channel_ = choices.channel;
    directory_ = choices.directory;
    runFirst_ = choices.multiple ? choices.from : 0;
    runCount_ = choices.multiple ? choices.to - choices.from + 1 : 0;
    // A Cancel before the first request tells the FZ on this channel too.
    state_.AckMessage = BuildAcknowledge(channel_);
    state_.ErrorMessage = BuildError(channel_);
    host_.ShowMessage(kRemoteModeReminder);
    if (!OpenMidiPorts(choices.inDevice, choices.outDevice)) return false;
    completedFiles_.clear();
    phase_ = Phase::kRequested;
    Pause(kPortSettleMs, [this] { RequestDump(); });
    return true;
}

void TransferEngine::RequestDump() {
    state_.DumpName = " ";
    state_.Sending = false;
    std::uint8_t number = state_.CurrentNumber;
    // Full and effect dumps carry no number: one request, whatever the choices.
    if (state_.DumpType == kDumpFull || state_.DumpType == kDumpEffect)
        state_.CurrentNumber = state_.LastNumber = kNoNumber;
    state_.DumpExtension = DumpExtensionFor(state_.DumpType);
    // After this step CurrentNumber is the 1-based number asked for, or 127 for the
    // FZ's current one, whose LastNumber drops below it so that no request follows.
    if (state_.CurrentNumber == kNoNumber)
        --state_.LastNumber;
    else
        ++state_.CurrentNumber;
    Send(BuildTransferRequest(channel_, RequestFor(state_.DumpType, number, kDirectionFromFz)));
    state_.AckMessage = BuildAcknowledge(channel_);
    state_.ErrorMessage = BuildError(channel_);
    state_.BlockCounter = 0;
    createdTempFile_ = tempFileComplete_ = tempFileRemoved_ = false;
    blockFailures_ = 0;
    phase_ = Phase::kRequested;
    dumpStartMs_ = -1;
    RestartTimer();
    ReportProgress();
}

void TransferEngine::OnDumpHeader(const std::uint8_t* data, std::size_t size) {
    std::optional<DumpHeader> header = ParseDumpHeader(data, size);
    if (!header) return;
    RestartTimer();
    state_.VoiceCount = header->voiceCount;
    state_.BankCount = header->bankCount;
    state_.WaveSize = header->waveSize;
    if (state_.WaveSize == 0 && state_.DumpType != kDumpEffect) {
        Send(BuildEnd(channel_));
        Finish(false, "No data sent. There is probably no voice in the FZ in Voice #" +
                          std::to_string(state_.CurrentNumber));
        return;
    }
    int k = DumpSizeK(state_.DumpType, state_.BankCount, state_.VoiceCount, state_.WaveSize);
    // The file header holds K as a signed 16-bit number; a larger dump could not be sent back.
    if (k > fz::kMaxDumpSize) {
        Send(state_.ErrorMessage);
        Finish(false, TransferErrorText(state_.DumpName, "Dump too large."));
        return;
    }
    state_.DumpSize = static_cast<std::uint16_t>(k);
    state_.BlockCounter = kBlocksPerKilobyte * k;
    switch (state_.DumpType) {
    case kDumpFull:
        state_.DumpName = "Full Dump";
        state_.NameBlock = state_.BlockCounter + 1;
        break;
    case kDumpEffect:
        state_.DumpName = "Effect Dump";
        state_.NameBlock = state_.BlockCounter + 1;
        break;
    default: {
        // Voice and bank: the block that holds the name.
        std::optional<NameInBlock> name = ReceivedNameBlock(state_.DumpType);
        state_.NameBlock = name ? state_.BlockCounter - name->block : state_.BlockCounter + 1;
        break;
    }
    }
    // A new file under a free name: an older temporary file (a dump kept after a failure,
    // another receive's) is never opened, nor a link followed.
    std::string reason;
    if (!transferFile_.CreateNew(directory_, kTempFileName, reason)) {
        Send(state_.ErrorMessage);
        Finish(false, TransferErrorText(state_.DumpName, "Could not create " +
                                                             Quoted(transferFile_.Path()) + ": " +
                                                             reason + "."));
        return;
    }
    createdTempFile_ = true;
    Send(state_.AckMessage);
    phase_ = Phase::kReceiving;
    DumpStarted();
    FilesChanged();
    ReportProgress();
}

void TransferEngine::OnDataBlock(const std::uint8_t* data, std::size_t size) {
    // Every block of the dump is in: only its end is expected now.
    if (state_.BlockCounter <= 0) return;
    std::optional<DecodedBlock> block = DecodeDataBlock(data, size);
    if (!block) return;
    RestartTimer();
    // A bad copy leaves nothing in the file: the FZ sends the block again when it gets
    // the error, and the third bad copy of one block ends the dump.
    if (!block->checksumGood) {
        Send(state_.ErrorMessage);
        if (++blockFailures_ >= kBlockTries) {
            Finish(false, TransferErrorText(state_.DumpName, "Checksum error."));
            return;
        }
        int number = kBlocksPerKilobyte * state_.DumpSize - state_.BlockCounter + 1;
        host_.SetStatus("Checksum error in block " + std::to_string(number) + " of [ " +
                        state_.DumpName + " ]: asked for it again (try " +
                        std::to_string(blockFailures_ + 1) + " of " + std::to_string(kBlockTries) + ")");
        return;
    }
    blockFailures_ = 0;
    std::string reason;
    if (!transferFile_.Append(block->data.data(), block->data.size(), reason)) {
        Send(state_.ErrorMessage);
        Finish(false, TransferErrorText(state_.DumpName, "Could not write " +
                                                             Quoted(transferFile_.Path()) + ": " +
                                                             reason + "."));
        return;
    }
    if (state_.BlockCounter == state_.NameBlock) {
        const NameInBlock name = ReceivedNameBlock(state_.DumpType).value_or(NameInBlock{});
        auto first = block->data.begin() + static_cast<std::ptrdiff_t>(name.first);
        nameBuffer_.assign(first, first + static_cast<std::ptrdiff_t>(name.size));
        state_.DumpName = SetDumpName(nameBuffer_.data(), nameBuffer_.size());
        // A name of blanks only would give a hidden ".fzv": the dump is named by its kind
        // and number instead.
        if (state_.DumpName.empty()) {
            state_.DumpName = state_.DumpType == kDumpBank ? "Bank" : "Voice";
            if (state_.CurrentNumber != kNoNumber)
                state_.DumpName += " " + std::to_string(state_.CurrentNumber);
        }
    }
    --state_.BlockCounter;
    Send(state_.AckMessage);
    if (state_.BlockCounter % kBlocksPerKilobyte == 0) UpdateStatus(true);
    ReportProgress();
}

void TransferEngine::OnEnd() {
    RestartTimer();
    if (state_.BlockCounter > 0) {
        Finish(false, TransferErrorText(state_.DumpName, "Incomplete dump."));
        return;
    }
    if (!CompleteDumpFile()) return;
    UpdateStatus(false);
    FilesChanged();
    if (state_.CurrentNumber <= state_.LastNumber) {
        Pause(kRequestPauseMs, [this] { RequestDump(); });
    } else {
        Finish(true, {});
    }
}

bool TransferEngine::CompleteDumpFile() {
    DumpFileHeader header;
    header.dumpType = state_.DumpType;
    header.bankCount = state_.BankCount;
    header.voiceCount = state_.VoiceCount;
    header.dumpSize = static_cast<std::int16_t>(state_.DumpSize);
    header.waveSize = state_.WaveSize;
    auto bytes = FileHeaderBytes(header);
    std::string tempPath = transferFile_.Path();
    std::string reason;
    if (!transferFile_.WriteAt(fz::kFileHeaderLeadOffset, bytes.data(), bytes.size(), reason) ||
        !transferFile_.Close(reason)) {
        Finish(false, TransferErrorText(state_.DumpName,
                                        "Could not write " + Quoted(tempPath) + ": " + reason + "."));
        return false;
    }
    // A name in use gets an "I" more until it is free; a name the file system refuses
    // ends the loop too (its status cannot be read) and then fails in the rename. The
    // rename never replaces a file, so a name taken meanwhile (another receive into the
    // same folder) gets its "I" too.
    fs::path finalPath;
    for (int attempts = 0;; ++attempts) {
        finalPath = fs::path(directory_) / (state_.DumpName + state_.DumpExtension);
        std::error_code ec;
        fs::file_status status = fs::symlink_status(finalPath, ec);
        if (!ec && fs::exists(status)) {
            state_.DumpName += "I";
            continue;
        }
        bool taken = false;
        if (transferFile_.RenameNew(finalPath.string(), taken, reason)) break;
        if (taken && attempts < 1000) {
            state_.DumpName += "I";
            continue;
        }
        tempFileComplete_ = true;   // the complete dump stays under the temporary name
        Finish(false, TransferErrorText(state_.DumpName, "Could not rename " + Quoted(tempPath) +
                                                             " to " + Quoted(finalPath.string()) +
                                                             ": " + reason + "."));
        return false;
    }
    createdTempFile_ = false;
    completedFiles_.push_back(finalPath.string());
    bytesCompleted_ += static_cast<std::int64_t>(kKilobyte) * state_.DumpSize;
    return true;
}

} // namespace morvadel
