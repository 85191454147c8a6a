// From "connect the ports" to the first request byte on the wire, over a real JACK server
// (run it through scripts/test-services, or with the bench-connect target): the time from
// RecButtClick, which opens both ports, to the moment the FZ's end of the cable has the
// transfer request, in JACK periods. The FZ's end is a client of this process that answers
// each request with an error, so that every exchange ends at once; the program's objects
// live across the exchanges, as in the desktop program. Aim: within 2 periods + 5 ms.

#include "platform/Midi.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/rtmidi/RtMidiBackend.h"
#include "transfer/TransferEngine.h"

#include <QCoreApplication>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace morvadel {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the vector by value because it sorts it, then picks the nearest rank with no
// interpolation. With 100 values, p = 0.5 gives 0.5 * 99 + 0.5 = 50, index 50; p = 0.9 gives 89.6,
// cut to index 89; p = 1 gives the largest. No values give 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Answers every question at once, with the preset or with yes, so that no dialog can hold up a
// timed exchange.
class QuietHost : public Host {
public:
    void ShowMessage(const std::string&) override {}
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }
    bool ConfirmYesNo(const std::string&) override { return true; }
    void SetStatus(const std::string&) override {}
    void SetBusy(bool) override {}
};

// The FZ's end of the cable: notes when the first request arrives and answers it with an
// error.
class FzEnd {
public:
    // Opens two JACK clients, one for each direction; their names and port names must stay in step
    // with InPort and OutPort.
    explicit FzEnd(const std::string& name) : name_(name) {
        in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name);
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, name + "o");
        // The first argument lets SysEx through, which RtMidi drops by default; timing and active
        // sensing stay filtered out.
        in_->ignoreTypes(false, true, true);
        // Set before the port opens, so that a message cannot land in RtMidi's queue instead of
        // the callback.
        in_->setCallback(&FzEnd::OnMessage, this);
        in_->openVirtualPort("in");
        out_->openVirtualPort("out");
    }
    ~FzEnd() {
        in_->closePort();
        out_->closePort();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // JACK's full port name, client:port, as the engine is given it in ReceiveChoices.
    std::string InPort() const { return name_ + ":in"; }
    std::string OutPort() const { return name_ + "o:out"; }
    // Zero ticks stand for "no request yet", which Arrived turns into an empty optional.
    void Reset() { arrived_ = Clock::time_point{}.time_since_epoch().count(); }
    std::optional<Clock::time_point> Arrived() const {
        auto ticks = arrived_.load();
        if (ticks == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

private:
    // Runs on the MIDI input's thread, not the main one; self is the pointer given to setCallback.
    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        auto& fz = *static_cast<FzEnd*>(self);
        if (!message || FzCommand(message->data(), message->size()) != kCmdTransferRequest) return;
        auto zero = Clock::duration::rep{0};
        // Stores the time only over a zero, so a repeated request in the same round is answered
        // but does not move the first arrival. The clock is read before the answer is built, which
        // keeps that work out of the measurement.
        fz.arrived_.compare_exchange_strong(zero, Clock::now().time_since_epoch().count());
        Bytes error = BuildError(0);
        fz.out_->sendMessage(error.data(), error.size());
    }
    std::string name_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    // Steady clock ticks, atomic because the callback writes them while the main loop polls.
    std::atomic<Clock::duration::rep> arrived_{0};
};

int Main() {
    if (!std::getenv("MORVADEL_TEST_JACK")) {
        std::cerr << "connect bench: needs the JACK server of scripts/test-services "
                     "(scripts/test-services run -- connect_bench)\n";
        return 1;
    }
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server runs, instead of starting one.
    jack_client_t* probe = jack_client_open("connect-bench-probe", JackNoStartServer, &status);
    if (!probe) return std::cerr << "connect bench: no JACK server\n", 1;
    // For example, 256 frames at 48000 Hz make a period of 5.333 ms.
    const double periodMs = 1000.0 * jack_get_buffer_size(probe) / jack_get_sample_rate(probe);
    std::printf("Connect benchmark: JACK dummy driver, %u frames at %u Hz, one period %.3f ms\n",
                jack_get_buffer_size(probe), jack_get_sample_rate(probe), periodMs);

    const std::string tag = std::to_string(::getpid());
    const auto dir = std::filesystem::temp_directory_path() / ("morvadel-connect-bench-" + tag);
    std::filesystem::create_directories(dir);
    FzEnd fz("connect-fz-" + tag);
    QuietHost host;
    QtEventLoop loop;
    TMidiInput midiIn(CreateMidiInDriver(RtMidiBackend(), "connect-bench"), loop);
    TMidiOutput midiOut(CreateMidiOutDriver(RtMidiBackend(), "connect-bench"));
    // Declared after the host, loop and ports it is given, so it is destroyed before them.
    TransferEngine engine(host, loop, midiIn, midiOut);
    bool finished = false;
    engine.OnFinished = [&](const auto&) { finished = true; };

    ReceiveChoices choices;
    choices.dumpType = kDumpVoice;
    // The cable crosses here: the program listens to the FZ's output and sends to its input.
    choices.inDevice = fz.OutPort();
    choices.outDevice = fz.InPort();
    choices.directory = dir.string();

    constexpr int kRounds = 100;
    std::vector<double> times;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Must come before the click: a time left from the last round would block the new one from
        // being stored.
        fz.Reset();
        finished = false;
        const auto start = Clock::now();
        if (!engine.RecButtClick(choices)) return std::cerr << "connect bench: the receive did not start\n", 1;
        const auto deadline = start + std::chrono::seconds(10);
        while (!finished && Clock::now() < deadline) {
            // Lets the engine handle the FZ's answer on this thread. The short sleep only spares
            // the processor until the request arrives; the arrival is stamped in the callback, so
            // polling does not round it.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!fz.Arrived()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // A round without a request counts as lost and stays out of the percentiles.
        if (auto arrived = fz.Arrived()) times.push_back(Ms(*arrived - start));
        else ++lost;
        if (!finished) return std::cerr << "connect bench: an exchange did not end\n", 1;
    }
    std::filesystem::remove_all(dir);
    jack_client_close(probe);

    // With a 5.333 ms period the aim is 15.67 ms. A missed aim is only printed; the exit status
    // stays 0.
    const double aim = 2 * periodMs + 5;
    const double median = Percentile(times, 0.5), p90 = Percentile(times, 0.9), worst = Percentile(times, 1);
    std::printf("RecButtClick -> request at the FZ, %zu exchanges (%d requests lost):\n"
                "  median %.2f ms (%.1f periods), p90 %.2f ms (%.1f periods), max %.2f ms (%.1f periods)\n"
                "  aim: within 2 periods + 5 ms = %.2f ms: median %s, p90 %s\n",
                times.size(), lost, median, median / periodMs, p90, p90 / periodMs, worst, worst / periodMs,
                aim, median <= aim ? "met" : "MISSED", p90 <= aim ? "met" : "MISSED");
    return 0;
}

} // namespace
} // namespace morvadel

int main(int argc, char** argv) {
    // Must exist before Main runs, since the rounds process Qt events.
    QCoreApplication app(argc, argv);
    return morvadel::Main();
}
