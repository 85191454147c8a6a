// What receiving and sending share: the ports, the reply timer, the pauses, the
// handler of incoming messages, the status texts and the end of a transfer.

#include "transfer/TransferEngine.h"

#include "transfer/TransferText.h"

#include <algorithm>
#include <cstdio>

namespace morvadel {

TransferEngine::TransferEngine(Host& host, EventLoop& loop, TMidiInput& midiIn, TMidiOutput& midiOut)
    : host_(host), loop_(loop), midiIn_(midiIn), midiOut_(midiOut) {
    timer1_ = loop_.CreateTimer([this] { Timer1Timer(); });
    midiIn_.OnMidiInput = [this] { MidiInMidiInput(); };
}

TransferEngine::~TransferEngine() {
    alive_.reset();
    midiIn_.OnMidiInput = nullptr;
    timer1_->Stop();
    if (phase_ != Phase::kIdle) {
        midiOut_.CloseDevice();
        midiIn_.CloseDevice();
    }
}

bool TransferEngine::OpenMidiPorts(const std::string& inDevice, const std::string& outDevice) {
    // Both devices are selected before either opens, so a wrong name leaves nothing open.
    if (!midiIn_.SetProductName(inDevice)) {
        host_.ShowMessage(DeviceMissingText("input", inDevice));
        return false;
    }
    if (!midiOut_.SetProductName(outDevice)) {
        host_.ShowMessage(DeviceMissingText("output", outDevice));
        return false;
    }
    // A device listed when the program started may be gone now: say so at once rather
    // than wait for the reply timer.
    midiIn_.OpenDevice();
    if (!midiIn_.IsOpen()) {
        host_.ShowMessage(DeviceMissingText("input", inDevice));
        return false;
    }
    midiIn_.StartInput();
    midiOut_.OpenDevice();
    if (!midiOut_.IsOpen()) {
        midiIn_.CloseDevice();
        host_.ShowMessage(DeviceMissingText("output", outDevice));
        return false;
    }
    dropped_ = 0;
    startMs_ = loop_.NowMs();
    dumpStartMs_ = -1;
    bytesCompleted_ = 0;
    host_.SetBusy(true);
    return true;
}

void TransferEngine::CloseMidiPorts() {
    dropped_ += midiIn_.DroppedCount();
    midiOut_.CloseDevice();
    midiIn_.CloseDevice();
    host_.SetBusy(false);
}

void TransferEngine::Send(const Bytes& message) { midiOut_.SendLongMessage(message); }

void TransferEngine::RestartTimer() { timer1_->Start(kReplyTimeoutMs); }

void TransferEngine::MidiInMidiInput() {
    if (handling_ || pausePending_ || phase_ == Phase::kIdle) return;
    std::weak_ptr<bool> alive = alive_;
    handling_ = true;
    while (phase_ != Phase::kIdle && !pausePending_) {
        std::unique_ptr<TMyMidiEvent> event = midiIn_.TakeEvent();
        if (!event) break;
        const Bytes& message = event->SysexData;
        if (!IsFzMessage(message)) continue;
        Dispatch(message.data(), message.size());
        if (alive.expired()) return;
    }
    handling_ = false;
}

bool TransferEngine::Dispatch(const std::uint8_t* data, std::size_t size) {
    // Each handler reads only what the message holds and ignores what its state does
    // not expect; only accepted messages restart the reply timer.
    switch (FzCommand(data, size)) {
    case kCmdDumpHeader:
        if (phase_ == Phase::kRequested) OnDumpHeader(data, size);
        break;
    case kCmdDataBlock:
        if (phase_ == Phase::kReceiving) OnDataBlock(data, size);
        break;
    case kCmdEnd:
        if (phase_ == Phase::kReceiving) OnEnd();
        break;
    case kCmdAcknowledge:
        if (phase_ == Phase::kRequested || phase_ == Phase::kReceiving) {
            RestartTimer();
            Send(state_.AckMessage);
        } else if (phase_ == Phase::kAnnounced) {
            OnSendAcknowledge();
        }
        break;
    case kCmdError: {
        // While sending, the FZ asks for the last data block again.
        if (phase_ == Phase::kAnnounced && OnSendError()) break;
        transferFile_.Close();
        if (!state_.Sending) RemoveTempFile();
        // A converted voice stays, so a second Send sends it again without converting.
        Finish(false, "Data transfer error reported from FZ while transferring " + state_.DumpName,
               /*keepTemporaryVoice=*/true);
        break;
    }
    default:
        break;
    }
    return phase_ != Phase::kIdle && !pausePending_;
}

void TransferEngine::Timer1Timer() {
    if (phase_ == Phase::kIdle || pausePending_) return;
    Finish(false, kTimeoutMessage);
}

void TransferEngine::Abort() {
    if (phase_ != Phase::kIdle) Finish(false, {});
}

void TransferEngine::Cancel() {
    if (phase_ == Phase::kIdle) return;
    // The FZ hears of it as of any failure on this side, in whatever phase it is.
    Send(state_.ErrorMessage);
    transferFile_.Close();
    if (!state_.Sending) RemoveTempFile();
    Finish(false, kCancelledMessage);
}

void TransferEngine::DumpStarted() { dumpStartMs_ = loop_.NowMs(); }

TransferProgress TransferEngine::Progress() const {
    TransferProgress progress;
    progress.sending = state_.Sending;
    progress.dumpType = state_.DumpType;
    progress.dumpName = state_.DumpName;
    const std::int64_t now = loop_.NowMs();
    progress.elapsedMs = phase_ == Phase::kIdle ? 0 : now - startMs_;
    // A receive knows the size once the dump header is in; a send from the start.
    if (state_.Sending || dumpStartMs_ >= 0) {
        const std::int64_t blocks = std::int64_t{kBlocksPerKilobyte} * state_.DumpSize;
        progress.bytesTotal = static_cast<std::int64_t>(kKilobyte) * state_.DumpSize;
        progress.bytesDone = std::clamp<std::int64_t>(blocks - state_.BlockCounter, 0, blocks) *
                             static_cast<std::int64_t>(kBlockDataSize);
    }
    // The rate counts from the dump header on, after two blocks, so that the pauses before
    // it and a first block's wait do not make it up.
    const std::int64_t spent = now - dumpStartMs_;
    if (dumpStartMs_ >= 0 && progress.bytesDone >= 2 * static_cast<std::int64_t>(kBlockDataSize) && spent > 0)
        progress.msLeft = (progress.bytesTotal - progress.bytesDone) * spent / progress.bytesDone;
    if (!state_.Sending && runCount_ > 1) {
        progress.runCount = runCount_;
        progress.runIndex = std::clamp(state_.CurrentNumber - runFirst_ + 1, 1, runCount_);
    }
    return progress;
}

void TransferEngine::ReportProgress() {
    if (OnProgress) {
        auto onProgress = OnProgress;
        onProgress(Progress());
    }
}

void TransferEngine::Pause(int delayMs, std::function<void()> then) {
    pausePending_ = true;
    timer1_->Stop();
    std::weak_ptr<bool> alive = alive_;
    loop_.PostDelayed(delayMs, [this, alive, generation = generation_, then = std::move(then)] {
        if (alive.expired() || generation != generation_) return;
        pausePending_ = false;
        then();
        if (alive.expired()) return;
        // What arrived during the pause is handled now, as after a blocked thread.
        MidiInMidiInput();
    });
}

void TransferEngine::Finish(bool success, const std::string& message, bool keepTemporaryVoice) {
    timer1_->Stop();
    ++generation_;
    pausePending_ = false;
    CloseMidiPorts();
    transferFile_.Close();
    phase_ = Phase::kIdle;
    TransferResult result;
    if (state_.Sending) {
        if (!keepTemporaryVoice) RemoveTemporaryVoice(sendResult_);
        result = sendResult_;
    }
    result.started = true;
    result.success = success;
    result.bytes = bytesCompleted_;
    result.elapsedMs = loop_.NowMs() - startMs_;
    if (success)
        result.summary = SummaryText(state_.Sending, state_.Sending ? sentName_ : std::string(),
                                     completedFiles_, state_.DumpType, result.bytes, result.elapsedMs);
    sendResult_ = {};
    UpdateStatus(false);
    std::string text = message;
    if (!success && !state_.Sending && !text.empty()) {
        std::string kept = KeptNote();
        if (!kept.empty()) text += "\n" + kept;
    }
    std::weak_ptr<bool> alive = alive_;
    if (!text.empty()) host_.ShowMessage(text);
    if (dropped_ > 0) host_.ShowMessage(LostMessagesText(dropped_));
    // A message box runs the event loop: the engine may be gone when it closes.
    if (alive.expired()) return;
    FilesChanged();
    if (OnFinished && !alive.expired()) {
        auto onFinished = OnFinished;
        onFinished(result);
    }
}

void TransferEngine::FilesChanged() {
    if (OnFilesChanged) {
        auto onFilesChanged = OnFilesChanged;
        onFilesChanged();
    }
}

void TransferEngine::UpdateStatus(bool progress) {
    if (!progress) {
        host_.SetStatus("Ready");
        return;
    }
    int kilobytes = (state_.BlockCounter * 64 + 512) / 1024;
    int numbersLeft = state_.LastNumber - state_.CurrentNumber + 1;
    host_.SetStatus(ProgressText(state_.Sending, state_.DumpType, state_.DumpName, kilobytes,
                                 numbersLeft));
}

} // namespace morvadel
