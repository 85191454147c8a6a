// Transfer benchmark over a real JACK server (run it through scripts/test-services):
//  (a) the program's turnaround, from the MIDI driver's delivery of a data block to the
//      acknowledge handed back to the driver, timed inside this process;
//  (b) receiving a 9 kB voice (K = 9) from fzsim paced at MIDI wire speed, against the
//      wire's lower bound for that exchange (every byte both ways at 31250 baud, 10 bits);
//  (c) sending a 9 kB voice to a paced fzsim, the 800 ms pause in the bound;
// with the JACK round trip (a request answered by an unpaced fzsim) as the baseline.

#include "platform/Midi.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/rtmidi/RtMidiBackend.h"
#include "tools/fzsim/FzMemory.h"
#include "transfer/DumpFile.h"
#include "transfer/TransferEngine.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace morvadel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kByteMs = 0.32;   // 10 bits at 31250 baud

// ---- MIDI traffic, timed where the drivers hand it over ------------------------------

struct Event {
    // Steady clock time, so a change of the system time during a run does not shift the
    // differences taken later.
    Clock::time_point at;
    bool incoming;
    int command;
    std::size_t size;
};

// Shared by both driver wrappers and the bench. Incoming messages can arrive on the driver's own
// thread while the program's thread sends or takes, hence the lock around the list.
class Traffic {
public:
    void Add(bool incoming, const std::uint8_t* data, std::size_t size) {
        // The time is taken before the lock, so waiting for the mutex does not add to the measured
        // figures.
        auto now = Clock::now();
        std::lock_guard lock(mutex_);
        events_.push_back({now, incoming, FzCommand(data, size), size});
    }
    std::vector<Event> Take() {
        std::lock_guard lock(mutex_);
        // Hands over the list and leaves an empty one behind, so an event is returned once and the
        // next call starts fresh.
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

// Passes everything on to the real driver and notes each delivered message on the way. The traffic
// object is held by reference and must outlive this wrapper.
class TimedIn : public MidiInDriver {
public:
    TimedIn(std::unique_ptr<MidiInDriver> inner, Traffic& traffic) : inner_(std::move(inner)), traffic_(traffic) {}
    std::vector<std::string> PortNames() override { return inner_->PortNames(); }
    bool Open(int index, Receive receive) override {
        // The message is noted before it is passed on, so the program's own handling falls inside
        // the turnaround. receive is captured by value because the parameter is gone once Open
        // returns, while messages keep coming.
        return inner_->Open(index, [this, receive](const std::uint8_t* data, std::size_t size) {
            traffic_.Add(true, data, size);
            receive(data, size);
        });
    }
    void Close() override { inner_->Close(); }

private:
    std::unique_ptr<MidiInDriver> inner_;
    Traffic& traffic_;
};

class TimedOut : public MidiOutDriver {
public:
    TimedOut(std::unique_ptr<MidiOutDriver> inner, Traffic& traffic) : inner_(std::move(inner)), traffic_(traffic) {}
    std::vector<std::string> PortNames() override { return inner_->PortNames(); }
    bool Open(int index) override { return inner_->Open(index); }
    void Close() override { inner_->Close(); }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        // Noted before the real send, so the time the driver spends sending is left out of the
        // turnaround. A send the driver then refuses is noted too.
        traffic_.Add(false, data, size);
        return inner_->Send(data, size);
    }

private:
    std::unique_ptr<MidiOutDriver> inner_;
    Traffic& traffic_;
};

// Answers each question at once, so an exchange does not wait for a person, and keeps the messages
// for the report of a failed run.
class QuietHost : public Host {
public:
    void ShowMessage(const std::string& text) override {
        // The remote mode reminder is no error, so it is left out of the failure texts.
        if (text != kRemoteModeReminder) messages.push_back(text);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }
    bool ConfirmYesNo(const std::string&) override { return true; }
    void SetStatus(const std::string&) override {}
    void SetBusy(bool) override {}
    std::vector<std::string> messages;
};

// ---- fzsim as a child process --------------------------------------------------------

class FzSim {
public:
    // Starts fzsim and blocks until its ready file appears, the start fails or 20 seconds pass.
    // The name must be new within dir, because a ready file left by an earlier fzsim would end the
    // wait at once.
    FzSim(const fs::path& dir, const std::string& name, std::vector<std::string> options) {
        fs::path ready = dir / (name + ".ready");
        options.insert(options.end(), {"--name", name, "--ready-file", ready.string()});
        std::vector<std::string> all{FZSIM_PATH};
        all.insert(all.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in all, which must not grow or change until
        // posix_spawn has returned.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is discarded; what fzsim writes to stderr still shows.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // A pid of -1 marks a failed start: the wait below is skipped and the destructor has
        // nothing to stop.
        if (posix_spawn(&pid_, FZSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && !fs::exists(ready) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // If the file never appeared, the stream fails to open, the loop reads nothing and both
        // port names stay empty, which Ready reports as false.
        std::ifstream in(ready);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("in=", 0) == 0) inPort = line.substr(3);
            if (line.rfind("out=", 0) == 0) outPort = line.substr(4);
        }
    }
    ~FzSim() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for the exit, which also reaps the child, so this fzsim is gone before the next
        // one starts.
        waitpid(pid_, &status, 0);
    }
    bool Ready() const { return !inPort.empty() && !outPort.empty(); }
    std::string inPort, outPort;

private:
    pid_t pid_ = -1;
};

// ---- statistics ----------------------------------------------------------------------

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest rank, with p from 0 (smallest) to 1 (largest); no values give 0. For 200 values and p =
// 0.99 the index is 0.99 * 199 + 0.5 = 197.51, cut to 197, the 198th smallest. The vector is a
// copy, so the caller's order is kept.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// ---- the engine, as the programs drive it --------------------------------------------

struct Run {
    bool success = false;
    std::vector<Event> events;
    std::vector<std::string> messages;
};

//! The program's side of one exchange; made after fzsim, whose ports its device lists
//! must hold.
class Bench {
public:
    // Both drivers are wrapped around the same traffic_, which puts the two directions in one
    // list.
    explicit Bench(const fs::path& dir)
        : dir_(dir), midiIn_(std::make_unique<TimedIn>(CreateMidiInDriver(RtMidiBackend(), "Morvadel-bench"), traffic_), loop_),
          midiOut_(std::make_unique<TimedOut>(CreateMidiOutDriver(RtMidiBackend(), "Morvadel-bench"), traffic_)),
          engine_(host_, loop_, midiIn_, midiOut_) {
        // Ends the event loop that Drive entered. QCoreApplication::exit has no effect before exec
        // is running, so the engine must report the end from within the loop.
        engine_.OnFinished = [this](const TransferResult& result) {
            success_ = result.success;
            QCoreApplication::exit(0);
        };
    }

    Run Receive(const FzSim& fz) {
        ReceiveChoices choices;
        choices.dumpType = kDumpVoice;
        // The ports cross over: what fzsim sends out is this side's input, and the other way
        // round.
        choices.inDevice = fz.outPort;
        choices.outDevice = fz.inPort;
        choices.directory = dir_.string();
        return Drive([&] { return engine_.RecButtClick(choices); });
    }

    Run Send(const FzSim& fz, const fs::path& file) {
        SendChoices choices;
        choices.inDevice = fz.outPort;
        choices.outDevice = fz.inPort;
        choices.file = file.string();
        return Drive([&] { return engine_.SendButtClick(choices).started; });
    }

    //! Round trips of a request answered with a dump header by an unpaced fzsim.
    std::vector<double> RoundTrips(const FzSim& fz, int count) {
        std::vector<double> trips;
        // A port missing from the device lists gives an empty result, for which Percentile prints
        // zeros.
        if (!midiIn_.SetProductName(fz.outPort) || !midiOut_.SetProductName(fz.inPort)) return trips;
        auto onInput = midiIn_.OnMidiInput;
        // The usual handler is set aside so that the answers are not handled as part of a
        // transfer; the times come from traffic_ alone. It is put back at the end.
        midiIn_.OnMidiInput = [] {};
        midiIn_.OpenDevice();
        midiIn_.StartInput();
        midiOut_.OpenDevice();
        Bytes request = BuildTransferRequest(0, RequestFor(kDumpVoice, kNoNumber, kDirectionFromFz));
        for (int i = 0; i < count; ++i) {
            // Drops what is left of the previous trip, so a late answer already noted is not
            // matched with this request.
            traffic_.Take();
            midiOut_.SendLongMessage(request);
            // A request without an answer is given up after 2 seconds. trip then stays at -1 and
            // is not counted, so the result can hold fewer than count values.
            auto deadline = Clock::now() + std::chrono::seconds(2);
            double trip = -1;
            // Kept outside the polling loop because the request and its answer may turn up in
            // different calls of Take.
            Clock::time_point sent{};
            while (trip < 0 && Clock::now() < deadline) {
                for (const auto& e : traffic_.Take()) {
                    if (!e.incoming) sent = e.at;
                    if (e.incoming && e.command == kCmdDumpHeader) trip = Ms(e.at - sent);
                }
                // The polling step does not coarsen the result, since the events carry the times
                // noted in the driver wrappers.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Empties the input's queue, which the blank handler above leaves untouched.
            while (midiIn_.TakeEvent()) {
            }
            if (trip >= 0) trips.push_back(trip);
        }
        midiOut_.CloseDevice();
        midiIn_.CloseDevice();
        midiIn_.OnMidiInput = onInput;
        return trips;
    }

private:
    // Runs one exchange from start to finish. start begins the transfer and returns whether it is
    // under way.
    template <class Start>
    Run Drive(Start start) {
        // Events, messages and the result of an earlier exchange are cleared first, so the
        // returned Run holds this one alone.
        traffic_.Take();
        host_.messages.clear();
        success_ = false;
        Run run;
        // The loop is entered only for a started transfer, as nothing would end it otherwise. A
        // refused start returns with success false and the messages collected so far.
        if (start()) QCoreApplication::exec();
        run.success = success_;
        run.events = traffic_.Take();
        run.messages = host_.messages;
        return run;
    }

    fs::path dir_;
    // Declared before the MIDI members and the engine: members are destroyed in reverse order, so
    // traffic_ and host_ are still there while those that refer to them shut down.
    Traffic traffic_;
    QuietHost host_;
    QtEventLoop loop_;
    TMidiInput midiIn_;
    TMidiOutput midiOut_;
    TransferEngine engine_;
    bool success_ = false;
};

//! Each data block delivered by the driver paired with the acknowledge sent after it.
std::vector<double> Turnarounds(const std::vector<Event>& events) {
    std::vector<double> values;
    bool pending = false;
    Clock::time_point block{};
    // Only the first acknowledge after a data block counts; one sent with no block pending, such
    // as for a header, is skipped. A block at 10.0 ms acknowledged at 10.2 ms gives 0.2. A second
    // block before the acknowledge restarts the time.
    for (const auto& e : events) {
        if (e.incoming && e.command == kCmdDataBlock) {
            block = e.at;
            pending = true;
        }
        if (!e.incoming && e.command == kCmdAcknowledge && pending) {
            values.push_back(Ms(e.at - block));
            pending = false;
        }
    }
    return values;
}

// Adds up both directions for the wire bound. From here on the name Bytes means this function in
// this namespace, so it has to stay below Bench, which uses the type of that name.
std::size_t Bytes(const std::vector<Event>& events) {
    std::size_t total = 0;
    for (const auto& e : events) total += e.size;
    return total;
}

// A failed run is reported in place; under heavy load JACK can drop a message, and the
// transfer then ends with the timeout.
void Fail(const std::string& what, const Run& run) {
    std::printf("  %s failed", what.c_str());
    for (const auto& m : run.messages) std::printf(": %s", m.c_str());
    std::printf("\n");
}

// Runs the parts in turn. A failed transfer sets the exit status to 1 but the remaining parts
// still run; the aims are printed, not checked.
int Main() {
    if (!std::getenv("MORVADEL_TEST_JACK")) {
        std::cerr << "transfer bench: needs the JACK server of scripts/test-services "
                     "(scripts/test-services run -- " << "transfer_bench)\n";
        return 1;
    }
    fs::path dir = fs::temp_directory_path() / ("morvadel-transfer-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The process id in the fzsim names keeps the ports of two benches running at once apart.
    std::string tag = std::to_string(getpid());
    int status = 0;

    std::printf("Transfer benchmark, JACK of scripts/test-services (dummy driver, 48 kHz, %s frames;\n"
                "run with MORVADEL_JACK_PERIOD=32 for the 32-frame figures)\n\n",
                std::getenv("MORVADEL_JACK_PERIOD") ? std::getenv("MORVADEL_JACK_PERIOD") : "128");

    // Baseline: JACK round trip through an unpaced fzsim with no voice.
    {
        FzSim fz(dir, "rt-" + tag, {});
        if (!fz.Ready()) return std::cerr << "transfer bench: fzsim did not start\n", 1;
        // The temporary Bench is made after fzsim is ready and is gone at the end of this
        // statement, before fz is stopped.
        auto trips = Bench(dir).RoundTrips(fz, 200);
        std::printf("JACK round trip (request -> dump header, unpaced fzsim), %zu trips:\n"
                    "  median %.3f ms, p99 %.3f ms, min %.3f ms\n\n",
                    trips.size(), Percentile(trips, 0.5), Percentile(trips, 0.99), Percentile(trips, 0));
    }

    // (a) Turnaround over an unpaced 4096-block voice.
    {
        FzSim fz(dir, "ta-" + tag, {"--voice", "1=TURNAROUND:255"});
        Run run = Bench(dir).Receive(fz);
        // The comma puts both actions under the if. Blocks acknowledged before a failure are still
        // counted below.
        if (!run.success) Fail("(a) receive", run), status = 1;
        auto values = Turnarounds(run.events);
        std::printf("(a) turnaround, data block delivered by the driver -> acknowledge to the driver,\n"
                    "    %zu blocks: median %.3f ms, p99 %.3f ms, max %.3f ms (aim: median <= 0.3 ms)\n\n",
                    values.size(), Percentile(values, 0.5), Percentile(values, 0.99), Percentile(values, 1));
    }

    // (b) A 9 kB voice received at wire speed.
    std::printf("(b) receiving a 9 kB voice (K = 9) from fzsim at wire speed:\n");
    for (int i = 1; i <= 3; ++i) {
        FzSim fz(dir, "rx" + std::to_string(i) + "-" + tag, {"--wire-speed", "--voice", "1=NINE:8"});
        Run run = Bench(dir).Receive(fz);
        // The test for no events guards front() below.
        if (!run.success || run.events.empty()) {
            Fail("run " + std::to_string(i), run);
            status = 1;
            continue;
        }
        // Searched from the back for the last end message fzsim delivered, so the program's
        // replies after it do not lengthen the measured time. A successful run is taken to contain
        // one.
        auto last = std::find_if(run.events.rbegin(), run.events.rend(),
                                 [](const Event& e) { return e.incoming && e.command == kCmdEnd; });
        double measured = Ms(last->at - run.events.front().at);
        // With 10000 bytes the bound is 10000 * 0.32 = 3200 ms; a measured 3264 ms would give a
        // ratio of 1.02.
        double bound = static_cast<double>(Bytes(run.events)) * kByteMs;
        std::printf("  run %d: %.1f ms, wire bound %.1f ms (%zu bytes), ratio %.4f\n", i, measured, bound,
                    Bytes(run.events), measured / bound);
        // The same voice is received three times, so its file is removed to let the next run start
        // from the same folder contents.
        fs::remove(dir / "NINE.fzv");
        fs::remove(dir / "TURNAROUND.fzv");
    }

    // (c) A 9 kB voice sent at wire speed.
    std::printf("\n(c) sending a 9 kB voice (K = 9) to fzsim at wire speed:\n");
    fs::path file = dir / "nine.fzv";
    {
        fzsim::Dump voice = fzsim::MakeVoice("NINE", 8, 9);
        DumpFileHeader header{kDumpVoice, 0, 1, 9, 8};
        // The file header goes into the voice's bytes, so this must come before they are written
        // out.
        PutFileHeader(voice.data, header);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the first send.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(voice.data.data()), static_cast<std::streamsize>(voice.data.size()));
    }
    for (int i = 1; i <= 3; ++i) {
        FzSim fz(dir, "tx" + std::to_string(i) + "-" + tag, {"--wire-speed"});
        Run run = Bench(dir).Send(fz, file);
        // At least three events are needed: the first and last are subtracted below, and with a
        // single one the unsigned difference would wrap around.
        if (!run.success || run.events.size() < 3) {
            Fail("run " + std::to_string(i), run);
            status = 1;
            continue;
        }
        // From the request to the end, both handed to the driver: the request crosses
        // the cable during the pause, the end after the interval.
        double measured = Ms(run.events.back().at - run.events.front().at);
        std::size_t inside = Bytes(run.events) - run.events.front().size - run.events.back().size;
        // With 10000 bytes inside, the bound is 800 + 3200 = 4000 ms, and the aim of 1.05 allows
        // 4200 ms.
        double bound = kHeaderPauseMs + static_cast<double>(inside) * kByteMs;
        std::printf("  run %d: %.1f ms, bound %.1f ms (800 ms + %zu bytes), ratio %.4f\n", i, measured, bound,
                    inside, measured / bound);
    }
    std::printf("\naim: ratios <= 1.05\n");
    fs::remove_all(dir);
    return status;
}

} // namespace
} // namespace morvadel

int main(int argc, char** argv) {
    // The application object has to exist before Drive enters the event loop.
    QCoreApplication app(argc, argv);
    return morvadel::Main();
}
