#pragma once
// The transfer engine: receives dumps from the FZ into dump files and sends dump files
// (or sample files converted to a temporary voice) to it. It reacts to three kinds of
// events, a message from the FZ, the reply timer and the user's start, and reaches the
// outside only through Host, EventLoop, the MIDI components and the callbacks a front end
// sets, so a test can drive a whole exchange and record every effect. The front end hands in
// the directory to receive into and the file to send; the engine reports the files it made.

#include "platform/EventLoop.h"
#include "platform/Host.h"
#include "platform/Midi.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"
#include "transfer/TransferFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvadel {

// The program's texts shared by receiving and sending.
inline constexpr const char* kRemoteModeReminder =
    "Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";
inline constexpr const char* kTimeoutMessage =
    "Timeout error. Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";

//! Silence after which a transfer is given up: 5000 ms after the last message from the FZ.
constexpr int kReplyTimeoutMs = 5000;
//! Copies of one data block a transfer tries: a bad checksum or an error from the FZ has
//! the block sent again, the third failure of one block ends the transfer.
constexpr int kBlockTries = 3;
//! Pause between the requests of a run of voices or banks.
constexpr int kRequestPauseMs = 50;
//! Pause between the transfer request and the dump header when sending.
constexpr int kHeaderPauseMs = 800;
//! Pause between opening the ports and the first request. The JACK driver holds the first
//! message of a fresh connection until the server runs it, so none is needed any more.
constexpr int kPortSettleMs = 0;
//! The message a transfer ends with when it is cancelled (the window's Cancel, Esc, or a
//! signal to the command-line program).
inline constexpr const char* kCancelledMessage = "The transfer was cancelled.";

//! The transfer state shared by receiving and sending, under the program's names.
struct TransferState {
    std::uint8_t DumpType = kDumpVoice;
    std::uint8_t CurrentNumber = kNoNumber;   // next number to request; 0x7F the FZ's current one
    std::uint8_t LastNumber = kNoNumber;
    bool Sending = false;
    std::uint8_t BankCount = 0;
    std::uint8_t VoiceCount = 0;
    std::uint16_t WaveSize = 0;
    std::uint16_t DumpSize = 0;
    std::int32_t BlockCounter = 0;            // blocks still to come (receiving) or to send
    std::int32_t NameBlock = 0;
    std::string DumpName;
    std::string DumpExtension;
    Bytes AckMessage;
    Bytes ErrorMessage;
};

//! The Receive tab's choices.
struct ReceiveChoices {
    std::uint8_t dumpType = kDumpVoice;   // TypeGrp: 0 full, 1 voice, 2 bank, 3 effect
    bool multiple = false;                // BVGrp: "Multiple" (From/To) or "Current"
    int from = 1;                         // UpDown1, 1-based
    int to = 1;                           // UpDown2, 1-based
    int channel = 0;                      // ChBox item index, 0..15
    std::string inDevice;                 // InBox text
    std::string outDevice;                // OutBox text
    std::string directory;                // the browser's directory: where the dump files go
};

//! The Send tab's choices and the file to send; the dump type comes from the file.
struct SendChoices {
    std::string file;       // SelectedFile: a dump file, or a sample file to convert first
    bool current = true;    // BVGrps: "Current", or "Send to" sendTo
    int sendTo = 1;         // UpDown3, 1-based
    bool merge = false;     // LMGrp: "Merge" (full dumps only) or "Load"
    int channel = 0;
    std::string inDevice;
    std::string outDevice;
};

//! What a send did with its file: SendButtClick's answer, and OnFinished's at the end. A
//! receive reports success only; its files are CompletedFiles().
struct TransferResult {
    //! SendButtClick: the send is under way, and OnFinished will report its end.
    bool started = false;
    //! OnFinished: every dump of the run was completed.
    bool success = false;
    //! The file the send reads: the one chosen, or the temporary voice made from it; empty
    //! when the send stopped before there was one.
    std::string sentFile;
    //! The temporary voice this send made or sends again; empty when the chosen file is a dump.
    std::string temporaryVoice;
    //! The send has left that temporary voice where it is: during the send, after an error
    //! from the FZ (so that a second send sends it without converting), or when it could not
    //! be written. Otherwise the send has removed it again.
    bool temporaryVoiceKept = false;
    //! OnFinished: the dump data moved (completed dumps only) and the time from the opening of
    //! the ports to the end; what the end of a successful transfer tells the user.
    std::int64_t bytes = 0;
    std::int64_t elapsedMs = 0;
    //! OnFinished of a success: "Received PIANO 1.fzv, 12 kB in 0:04" and the like.
    std::string summary;
};

//! Where a running transfer stands, reported after every step that moves it on.
struct TransferProgress {
    bool sending = false;
    std::uint8_t dumpType = kDumpVoice;
    std::string dumpName;           // as the status line names it; " " before it is known
    std::int64_t bytesDone = 0;     // data bytes of this dump received or sent so far
    std::int64_t bytesTotal = 0;    // this dump's size; 0 until the dump header is known
    std::int64_t elapsedMs = 0;     // since the ports opened
    //! Time this dump still needs at the rate measured since its first block; -1 until
    //! there is a rate to go by.
    std::int64_t msLeft = -1;
    int runIndex = 0;               // a run of voices or banks: this one's place, 1-based
    int runCount = 0;               // ... and how many the run asks for; 0 for a single dump
};

class TransferEngine {
public:
    //! Writes the sample file loaded by a Converter as the FZ voice file target; false
    //! when it could not, after showing why.
    using VoiceWriter = std::function<bool(const std::string& target)>;
    //! Loads the sample file source for a send and returns its VoiceWriter, or an empty
    //! function when it could not be loaded (after showing why). Plain library types only,
    //! so that the sound component can provide it without knowing the engine.
    using Converter = std::function<VoiceWriter(const std::string& source)>;
    //! Looks at the header of a dump file about to be sent as it is (whether the FZ's
    //! memory holds its wave data); false, after showing why, when it must not go.
    using DumpCheck = std::function<bool(const DumpFileHeader& header)>;

    //! Hooks itself to midiIn.OnMidiInput; all four must outlive the engine.
    TransferEngine(Host& host, EventLoop& loop, TMidiInput& midiIn, TMidiOutput& midiOut);
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    //! How a sample file that is not a dump file becomes the temporary voice.
    void SetConverter(Converter converter) { converter_ = std::move(converter); }
    //! What a dump file chosen for a send must pass before anything goes to the FZ; the
    //! temporary voice of a sample file is the converter's to check.
    void SetDumpCheck(DumpCheck check) { dumpCheck_ = std::move(check); }
    //! Where the temporary voice goes (a front end hands in PrivateTempDir()); without it a
    //! sample file cannot be sent.
    //! The folder returned ends in a separator; empty when there is none.
    void SetTempDirectory(std::function<std::string()> tempDirectory) {
        tempDirectory_ = std::move(tempDirectory);
    }

    //! Runs once when a started transfer has ended (ports closed, window enabled,
    //! messages shown).
    std::function<void(const TransferResult& result)> OnFinished;
    //! Runs when a transfer has moved on: its start, each dump header, each data block.
    std::function<void(const TransferProgress& progress)> OnProgress;
    //! Runs when a file in the receiving directory has appeared or been renamed, and at the
    //! end of every transfer: the browser re-reads its file list.
    std::function<void()> OnFilesChanged;

    //! "&Receive": reminds the user, opens the ports and requests the first dump.
    //! False when nothing was started (OnFinished then does not run).
    bool RecButtClick(const ReceiveChoices& choices);
    //! "&Send": ValidateSend, PrepareSend, StartSend. When the result has not started,
    //! OnFinished does not run.
    TransferResult SendButtClick(const SendChoices& choices);

    //! Handles every message queued at the MIDI input; hooked to TMidiInput::OnMidiInput.
    void MidiInMidiInput();
    //! The reply timer has expired.
    void Timer1Timer();
    //! Ends a running transfer at once, as a failure and without a message.
    void Abort();
    //! Ends a running transfer as a failure does: the FZ gets the error message, the ports
    //! close, a dump not yet complete is removed (completed ones stay), and the message
    //! says so and what was kept. Does nothing when no transfer runs.
    void Cancel();
    //! The progress last reported (or that a transfer would report now).
    TransferProgress Progress() const;

    //! True from the start of a transfer until it has ended.
    bool IsBusy() const { return phase_ != Phase::kIdle; }
    //! The dump files completed by the last receive, in order.
    const std::vector<std::string>& CompletedFiles() const { return completedFiles_; }
    const TransferState& State() const { return state_; }
    //! The path a conversion writes the temporary voice to; empty when there is no folder.
    std::string TemporaryVoicePath() const;

private:
    enum class Phase {
        kIdle,
        kRequested,   // receiving: request (about to be) sent, no dump header yet
        kReceiving,   // receiving: header acknowledged, blocks arriving
        kAnnouncing,  // sending: ports opened or request sent, the dump header not yet
        kAnnounced,   // sending: header sent, each acknowledge asks for the next block
    };

    bool OpenMidiPorts(const std::string& inDevice, const std::string& outDevice);
    void CloseMidiPorts();
    void RequestDump();
    void UpdateStatus(bool progress);
    void Send(const Bytes& message);
    void RestartTimer();

    // Receiving.
    void OnDumpHeader(const std::uint8_t* data, std::size_t size);
    void OnDataBlock(const std::uint8_t* data, std::size_t size);
    void OnEnd();
    bool CompleteDumpFile();
    // Sending.
    //! The checks that need no file content: not busy, a file chosen and there, the channel.
    bool ValidateSend(const SendChoices& choices);
    //! Converts a sample file to the temporary voice, checks the dump file's header against
    //! the choices (and a chosen dump file's through the dump check) and opens it; false
    //! after a message when the send cannot go on.
    bool PrepareSend(const SendChoices& choices, TransferResult& result, DumpFileHeader& header);
    //! Reminds the user, opens the ports and announces the prepared dump.
    bool StartSend(const SendChoices& choices, TransferResult& result, const DumpFileHeader& header);
    void SendDumpHeader();
    void OnSendAcknowledge();
    //! Removes the temporary voice of this send, if any, and notes it in the result.
    void RemoveTemporaryVoice(TransferResult& result);

    //! Handles one FZ message; false when handling stops (the transfer has ended or paused).
    bool Dispatch(const std::uint8_t* data, std::size_t size);
    //! Runs then() after delayMs, leaving incoming messages queued meanwhile.
    void Pause(int delayMs, std::function<void()> then);
    //! Ends the transfer: ports closed, window enabled, status "Ready", file closed; then
    //! the message (when not empty), the lost-message note and OnFinished.
    void Finish(bool success, const std::string& message, bool keepTemporaryVoice = false);
    //! Receiving: removes this dump's temporary file (an error from the FZ ends it).
    void RemoveTempFile();
    //! Receiving: what a failed receive has left, and where; empty when nothing was made.
    std::string KeptNote() const;
    //! Sending: the FZ refused the last data block; sends it again and returns true, or
    //! false when the error ends the send (it answered the dump header, or a third time).
    bool OnSendError();
    void FilesChanged();
    //! Reports Progress() through OnProgress.
    void ReportProgress();
    //! Receiving: the dump's header is in, or sending: the dump header goes out; the rate
    //! of this dump is measured from here.
    void DumpStarted();

    Host& host_;
    EventLoop& loop_;
    TMidiInput& midiIn_;
    TMidiOutput& midiOut_;
    std::unique_ptr<OneShotTimer> timer1_;
    Converter converter_;
    DumpCheck dumpCheck_;
    std::function<std::string()> tempDirectory_;

    TransferState state_;
    TransferFile transferFile_;
    Phase phase_ = Phase::kIdle;
    int channel_ = 0;
    std::string directory_;            // receiving: the directory chosen at the start
    bool createdTempFile_ = false;     // receiving: this dump's header created its temporary file
    bool tempFileComplete_ = false;    // ... which holds the whole dump (its final name failed)
    bool tempFileRemoved_ = false;     // ... which has been removed again
    int blockFailures_ = 0;            // bad copies (receiving) or errors (sending) of one block
    Bytes lastBlock_;                  // sending: the data block in flight, sent again on error
    Bytes nameBuffer_;
    std::vector<std::string> completedFiles_;
    std::int64_t startMs_ = 0;         // the ports opened
    std::int64_t dumpStartMs_ = -1;    // this dump's header; -1 before it
    std::int64_t bytesCompleted_ = 0;  // data bytes of the dumps completed in this transfer
    int runFirst_ = 0;                 // receiving a run: its first number (1-based) and count
    int runCount_ = 0;
    TransferResult sendResult_;        // sending: the file being sent, its temporary voice
    std::string sentName_;             // sending: the chosen file's name, for the summary
    bool pausePending_ = false;
    bool handling_ = false;
    std::uint64_t dropped_ = 0;
    std::uint64_t generation_ = 0;     // bumped at every end so stale pauses do nothing
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morvadel
