/*
 * Runs one MIDI transfer for a command, from the choice of ports to the exit status. A
 * TransferSetup joins drivers, event loop and engine, with the drivers wrapped in logging ones
 * when a log is asked for. RunTransfer hooks the engine's reports to a progress display, starts
 * the transfer and stays in Qt's event loop until the engine reports its end. Signals come in
 * through a pipe watched by the same loop, so cancelling runs as ordinary code, outside the signal
 * handler.
 */
#include "cli/CmdTransfer.h"

#include "cli/TerminalText.h"
#include "platform/TempDir.h"
#include "platform/rtmidi/RtMidiBackend.h"
#include "transfer/TransferText.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace morvadel::cli {

namespace {

// The MIDI log: one line per message. The driver thread only appends to a buffer; the
// main thread writes it out at each of its own log lines and at the end.
class MidiLog {
public:
    // A variable that is unset or empty, or a file that cannot be opened, gives null, and the
    // transfer then runs without a log. Mode "w" empties an existing file.
    static std::shared_ptr<MidiLog> FromEnvironment() {
        const char* path = std::getenv("MORVADEL_MIDI_LOG");
        if (!path || !*path) return nullptr;
        std::FILE* file = std::fopen(path, "w");
        if (!file) return nullptr;
        return std::make_shared<MidiLog>(file);
    }
    explicit MidiLog(std::FILE* file) : file_(file) {}
    ~MidiLog() {
        Flush();
        std::fclose(file_);
    }
    //! Driver thread and main thread.
    void Line(const char* what, const std::uint8_t* data = nullptr, std::size_t size = 0) {
        // Read before the lock, so waiting for the mutex does not shift the time. Two threads can
        // therefore append lines slightly out of time order.
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        char text[32];
        std::snprintf(text, sizeof text, "%lld ",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        // Held for the whole line, so that lines of the two threads do not mix.
        std::lock_guard lock(mutex_);
        buffer_ += text;
        buffer_ += what;
        for (std::size_t i = 0; i < size; ++i) {
            std::snprintf(text, sizeof text, " %02X", data[i]);
            buffer_ += text;
        }
        buffer_ += '\n';
    }
    //! Main thread.
    void Flush() {
        // The text is swapped out under the lock and written after it, so the driver thread waits
        // for a swap at most, not for the disk.
        std::string lines;
        {
            std::lock_guard lock(mutex_);
            lines.swap(buffer_);
        }
        std::fputs(lines.c_str(), file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_;
    std::mutex mutex_;
    std::string buffer_;
};

class LoggingIn : public MidiInDriver {
public:
    LoggingIn(std::unique_ptr<MidiInDriver> inner, std::shared_ptr<MidiLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    std::vector<std::string> PortNames() override { return inner_->PortNames(); }
    bool Open(int index, Receive receive) override {
        // The callback holds its own share of the log, which thus lives as long as the callback.
        // Logging comes before receive, so a message stands ahead of any reply it sets off.
        bool open = inner_->Open(index, [log = log_, receive](const std::uint8_t* data, std::size_t size) {
            log->Line("in", data, size);
            receive(data, size);
        });
        log_->Line(open ? "# open in" : "# open in failed");
        log_->Flush();
        return open;
    }
    void Close() override {
        inner_->Close();
        log_->Line("# close in");
        log_->Flush();
    }

private:
    std::unique_ptr<MidiInDriver> inner_;
    std::shared_ptr<MidiLog> log_;
};

class LoggingOut : public MidiOutDriver {
public:
    LoggingOut(std::unique_ptr<MidiOutDriver> inner, std::shared_ptr<MidiLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    std::vector<std::string> PortNames() override { return inner_->PortNames(); }
    bool Open(int index) override {
        bool open = inner_->Open(index);
        log_->Line(open ? "# open out" : "# open out failed");
        log_->Flush();
        return open;
    }
    void Close() override {
        inner_->Close();
        log_->Line("# close out");
        log_->Flush();
    }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        // Logged before the send, so a fast answer cannot stand ahead of it; a failed send is in
        // the log too. The flush comes after the send, to keep the file write from delaying the
        // message.
        log_->Line("out", data, size);
        bool sent = inner_->Send(data, size);
        log_->Flush();
        return sent;
    }

private:
    std::unique_ptr<MidiOutDriver> inner_;
    std::shared_ptr<MidiLog> log_;
};

//! The log both directions write to, opened once; null when none is asked for.
std::shared_ptr<MidiLog> SharedLog() {
    // Made at the first call and kept even when null. Opening the file a second time for the other
    // direction would empty it.
    static std::shared_ptr<MidiLog> log = MidiLog::FromEnvironment();
    return log;
}

std::unique_ptr<MidiInDriver> InDriver() {
    auto driver = CreateMidiInDriver(RtMidiBackend());
    if (auto log = SharedLog()) return std::make_unique<LoggingIn>(std::move(driver), log);
    return driver;
}

std::unique_ptr<MidiOutDriver> OutDriver() {
    auto driver = CreateMidiOutDriver(RtMidiBackend());
    if (auto log = SharedLog()) return std::make_unique<LoggingOut>(std::move(driver), log);
    return driver;
}

} // namespace

// Members are built in the header's order: the engine comes last because it is given the other
// four, and so it is destroyed first.
TransferSetup::TransferSetup()
    : midiIn(InDriver(), loop), midiOut(OutDriver()), engine(host, loop, midiIn, midiOut) {
    engine.SetTempDirectory(PrivateTempDir);
}

std::string ResolvePort(const std::string& port, bool input, TransferSetup& setup) {
    // Selecting here is harmless: the engine selects the device by name again.
    bool named = input ? setup.midiIn.SetProductName(port) : setup.midiOut.SetProductName(port);
    // An exact name wins over a number, so a device called "1" is found by that name even if it is
    // not device 1.
    if (named) return port;
    int count = input ? setup.midiIn.NumDevs() : setup.midiOut.NumDevs();
    // Five digits at most keep stoi in range. With 3 devices, "2" gives the last one's name, while
    // "3" falls through and comes back as "3".
    if (!port.empty() && port.size() < 6 && port.find_first_not_of("0123456789") == std::string::npos) {
        int index = std::stoi(port);
        if (index < count) {
            if (input) {
                setup.midiIn.SetDeviceID(index);
                return setup.midiIn.ProductName();
            }
            setup.midiOut.SetDeviceID(index);
            return setup.midiOut.ProductName();
        }
    }
    return port;
}

std::optional<int> ParseChannel(const Args& args) {
    auto value = args.Get("--channel");
    if (!value) return 0;
    if (value->empty() || value->size() > 2 || value->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // At most two digits are left here, then the range decides: "16" gives 15, "0" and "17" give
    // nullopt. An absent option gives the same 0 as "--channel 1".
    int channel = std::stoi(*value);
    if (channel < 1 || channel > 16) return std::nullopt;
    return channel - 1;
}

bool OnlyOptions(const Args& args, std::initializer_list<const char*> known) {
    return !UnknownOption(args, known);
}

std::optional<std::string> UnknownOption(const Args& args, std::initializer_list<const char*> known) {
    for (const auto& [name, value] : args.options)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
            return name;
    return std::nullopt;
}

std::optional<std::string> MidiApiProblem() {
    const char* value = std::getenv("MORVADEL_MIDI_API");
    if (!value || !*value || std::strcmp(value, "alsa") == 0 || std::strcmp(value, "jack") == 0)
        return std::nullopt;
    return "MORVADEL_MIDI_API=" + TerminalSafe(value) +
           " names no MIDI system this program knows; the accepted values are: alsa (the ALSA "
           "sequencer, then JACK; also when unset), jack (JACK only).";
}

namespace {

// SIGINT and SIGTERM reach the event loop through a pipe: the handler only writes a byte.
int signalPipe[2] = {-1, -1};

extern "C" void OnTransferStopSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    // A full pipe loses this byte without harm, as the unread bytes already wake the loop.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Holds the handlers for SIGINT and SIGTERM while it lives and then puts the former ones back. The
// pipe is global, so only one may exist at a time.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onSignal) {
        // Without a pipe no handler is installed and the signals keep their former effect.
        // O_NONBLOCK keeps the handler from waiting and ends the read loop below once the pipe is
        // empty.
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
            char bytes[16];
            // Emptied completely, or the notifier would fire again; several signals at once become
            // one onSignal.
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {}
            onSignal();
        });
        struct sigaction action {};
        action.sa_handler = OnTransferStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
        installed_ = true;
    }
    ~StopSignals() {
        // The handlers go back first, so that none writes to a closed descriptor; the notifier
        // then goes before the descriptor it watches.
        if (installed_) {
            ::sigaction(SIGINT, &oldInt_, nullptr);
            ::sigaction(SIGTERM, &oldTerm_, nullptr);
        }
        notifier_.reset();
        for (int& fd : signalPipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    bool installed_ = false;
};

// The progress of a transfer on stderr. On a terminal: one line redrawn in place, at most
// ten times a second; elsewhere the status texts one a line (every 16 blocks); quiet:
// nothing. Writes never wait: a line that does not fit is dropped.
class ProgressOutput {
public:
    ProgressOutput(bool quiet, EventLoop& loop)
        : mode_(quiet ? Mode::kQuiet : ::isatty(STDERR_FILENO) ? Mode::kTerminal : Mode::kLines),
          loop_(loop) {}

    void Status(const std::string& text) {
        if (mode_ == Mode::kQuiet) return;
        if (mode_ == Mode::kLines) {
            WriteStderr(TerminalSafe(text) + "\n", 0);
            return;
        }
        // The line holds the running texts; others (a block sent again) get a line of their own.
        if (text == "Ready" || text.rfind("Receiving", 0) == 0 || text.rfind("Sending", 0) == 0) return;
        // The bar is erased, the text takes its line, and a forced Draw puts the bar below it
        // without waiting out the 100 ms.
        Clear();
        WriteStderr(TerminalSafe(text) + "\n", 0);
        Draw(true);
    }

    void Progress(const TransferProgress& progress) {
        if (mode_ != Mode::kTerminal) return;
        progress_ = progress;
        Draw(false);
    }

    //! Before a message: the progress line goes, the message takes its place.
    void Clear() {
        if (mode_ != Mode::kTerminal || !drawn_) return;
        WriteStderr("\r\033[K", 0);
        drawn_ = false;
    }

private:
    enum class Mode { kQuiet, kTerminal, kLines };

    void Draw(bool force) {
        const std::int64_t now = loop_.NowMs();
        const bool last = progress_.bytesTotal > 0 && progress_.bytesDone == progress_.bytesTotal;
        // After Clear drawn_ is false, so the next bar appears at once; a full bar is not held
        // back either.
        if (!force && !last && drawn_ && now - lastDraw_ < 100) return;
        lastDraw_ = now;
        constexpr int kWidth = 24;
        // Multiplied before dividing, so that a part of the total does not round down to 0: 300 of
        // 1200 bytes gives 300 * 24 / 1200 = 6 '#' and 18 '-'. bytesDone must not pass bytesTotal,
        // or the count of '-' goes negative.
        const int filled = progress_.bytesTotal > 0
                               ? static_cast<int>(progress_.bytesDone * kWidth / progress_.bytesTotal)
                               : 0;
        std::string line = "\r\033[K[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
                           ProgressLine(progress_);
        if (!progress_.dumpName.empty() && progress_.dumpName != " ")
            line += "  " + TerminalSafe(progress_.dumpName);
        // A dropped line leaves drawn_ as it was, since an older bar may still be on the screen.
        if (WriteStderr(line, 0)) drawn_ = true;
    }

    Mode mode_;
    EventLoop& loop_;
    TransferProgress progress_;
    bool drawn_ = false;
    std::int64_t lastDraw_ = 0;
};

} // namespace

int RunTransfer(TransferSetup& setup, const std::function<bool()>& start, bool printFiles, bool quiet) {
    bool finished = false;
    bool success = false;
    bool interrupted = false;
    std::string summary;
    ProgressOutput output(quiet, setup.loop);
    setup.host.onStatus = [&output](const std::string& text) { output.Status(text); };
    setup.host.beforeMessage = [&output] { output.Clear(); };
    setup.engine.OnProgress = [&output](const TransferProgress& progress) { output.Progress(progress); };
    setup.engine.OnFinished = [&](const TransferResult& result) {
        finished = true;
        success = result.success;
        summary = result.summary;
        // Only makes exec() return; the exit status is worked out from the flags below.
        QCoreApplication::exit(0);
    };
    // ^C and SIGTERM end the transfer as a failure does; the engine's end reports it.
    StopSignals stopSignals([&] {
        interrupted = true;
        // Cancel does not leave the loop by itself: OnFinished does, when the engine reports its
        // end.
        setup.engine.Cancel();
    });
    const bool started = start();
    if (!started) {
        setup.engine.OnFinished = nullptr;
        return kFailed;
    }
    // The engine may have ended before the loop runs (exit() does nothing then).
    if (!finished) QCoreApplication::exec();
    setup.engine.OnFinished = nullptr;
    setup.engine.OnProgress = nullptr;
    output.Clear();
    if (success && !quiet && !summary.empty()) setup.host.ShowMessage(summary);
    setup.host.onStatus = nullptr;
    setup.host.beforeMessage = nullptr;
    // Also reached after a failure or ^C, so files completed before it are still listed.
    if (printFiles) {
        // One path a line, whatever the path holds.
        for (const auto& file : setup.engine.CompletedFiles()) std::cout << TerminalSafe(file) << "\n";
        std::cout.flush();
    }
    // A signal that comes too late to stop a successful transfer still gives kOk.
    if (interrupted && !success) return kInterrupted;
    return finished && success ? kOk : kFailed;
}

} // namespace morvadel::cli
