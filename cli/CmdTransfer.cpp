#include "cli/CmdTransfer.h"

#include "cli/TerminalText.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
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
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        char text[32];
        std::snprintf(text, sizeof text, "%lld ",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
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

TransferSetup::TransferSetup()
    : midiIn(InDriver(), loop), midiOut(OutDriver()), engine(host, loop, midiIn, midiOut) {}

std::string ResolvePort(const std::string& port, bool input, TransferSetup& setup) {
    // Selecting here is harmless: the engine selects the device by name again.
    bool named = input ? setup.midiIn.SetProductName(port) : setup.midiOut.SetProductName(port);
    if (named) return port;
    int count = input ? setup.midiIn.NumDevs() : setup.midiOut.NumDevs();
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
    int channel = std::stoi(*value);
    if (channel < 1 || channel > 16) return std::nullopt;
    return channel - 1;
}

bool OnlyOptions(const Args& args, std::initializer_list<const char*> known) {
    for (const auto& [name, value] : args.options)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
            return false;
    return true;
}

int RunTransfer(TransferSetup& setup, const std::function<bool()>& start, bool printFiles) {
    bool finished = false;
    bool success = false;
    setup.engine.OnFinished = [&](const TransferResult& result) {
        finished = true;
        success = result.success;
        QCoreApplication::exit(0);
    };
    if (!start()) return kFailed;
    // The engine may have ended before the loop runs (exit() does nothing then).
    if (!finished) QCoreApplication::exec();
    setup.engine.OnFinished = nullptr;
    if (printFiles) {
        // One path a line, whatever the path holds.
        for (const auto& file : setup.engine.CompletedFiles()) std::cout << TerminalSafe(file) << "\n";
        std::cout.flush();
    }
    return finished && success ? kOk : kFailed;
}

} // namespace morvadel::cli
