// fzsim: a virtual Casio FZ on a real MIDI port, for the integration tests and for
// trying the program without an instrument.

#include "tools/fzsim/Options.h"
#include "tools/fzsim/SimPorts.h"
#include "tools/fzsim/WirePacer.h"

#include "transfer/DumpFile.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace morvadel;
using namespace morvadel::fzsim;
using Clock = WirePacer::Clock;

namespace {

struct Incoming {
    Bytes bytes;
    Clock::time_point arrival;
};

// Everything the driver thread and the signal thread hand to the main loop.
class Inbox {
public:
    void Push(Bytes bytes) {
        auto now = Clock::now();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(bytes), now});
        }
        wake_.notify_one();
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
    }
    //! The next message, or nullopt once stopped.
    std::optional<Incoming> Take() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return std::nullopt;
        Incoming next = std::move(queue_.front());
        queue_.pop_front();
        return next;
    }
    //! Waits until t; false when stopped meanwhile.
    bool SleepUntil(Clock::time_point t) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_until(lock, t, [&] { return stop_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Incoming> queue_;
    bool stop_ = false;
};

class Log {
public:
    Log(const std::string& path, bool times) : times_(times) {
        if (!path.empty()) file_.open(path, std::ios::out | std::ios::trunc);
    }
    bool Failed(const std::string& path) const { return !path.empty() && !file_.is_open(); }
    void Message(const char* direction, const Bytes& bytes, Clock::time_point at) {
        if (!file_.is_open()) return;
        Prefix(at);
        file_ << direction;
        char hex[4];
        for (auto b : bytes) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            file_ << hex;
        }
        file_ << '\n' << std::flush;
    }
    void Note(const std::string& text) {
        if (!file_.is_open()) return;
        Prefix(Clock::now());
        file_ << "# " << text << '\n' << std::flush;
    }

private:
    void Prefix(Clock::time_point at) {
        if (times_)
            file_ << std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count() << ' ';
    }
    std::ofstream file_;
    bool times_;
};

// Writes a file whole or not at all: a reader never sees half of it.
bool WriteAtomically(const std::string& path, const char* data, std::size_t size) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(data, static_cast<std::streamsize>(size))) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM go to one thread that asks the main loop to stop, so the
    // ports are closed before the program exits. Threads made later inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "fzsim: " << error << " (fzsim --help lists the options)\n";
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }

    Log log(options.logFile, options.logTimes);
    if (log.Failed(options.logFile)) {
        std::cerr << "fzsim: cannot write " << options.logFile << "\n";
        return 1;
    }

    FzSession session(options.memory, options.faults, options.channel);
    session.OnNote = [&](const std::string& text) { log.Note(text); };
    int saved = 0;
    session.OnDumpReceived = [&](const ReceivedDump& got) {
        log.Note("stored a dump of " + std::to_string(got.dump.BlockCount()) + " blocks (" +
                 std::to_string(got.announcedBlocks) + " announced), direction " +
                 std::to_string(got.request.direction));
        if (options.saveDir.empty()) return;
        std::string path = options.saveDir + "/received-" + std::to_string(++saved) +
                           DumpExtensionFor(got.dump.dumpType);
        const auto& data = got.dump.data;
        if (!WriteAtomically(path, reinterpret_cast<const char*>(data.data()), data.size()))
            log.Note("could not write " + path);
    };

    Inbox inbox;
    // After a stop signal the ports get a few seconds to close; a MIDI service that
    // hangs (an overloaded JACK server) must not keep the program alive.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread signals([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);   // also woken by finish() below
        inbox.Stop();
        std::unique_lock lock(doneMutex);
        if (!doneChanged.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) {
            std::cerr << "fzsim: the MIDI ports did not close in time\n";
            std::_Exit(1);
        }
    });
    auto finish = [&](int status) {
        {
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
        pthread_kill(signals.native_handle(), SIGTERM);   // ends a sigwait still waiting
        signals.join();
        return status;
    };

    SimPorts ports;
    if (!ports.Open(options.name, options.connectIn, options.connectOut,
                    [&](Bytes message) { inbox.Push(std::move(message)); }, error)) {
        std::cerr << "fzsim: " << error << "\n";
        return finish(1);
    }

    if (!options.readyFile.empty()) {
        std::string text = "in=" + ports.InName() + "\nout=" + ports.OutName() + "\napi=" +
                           ports.ApiName() + "\n";
        if (!WriteAtomically(options.readyFile, text.data(), text.size()))
            std::cerr << "fzsim: cannot write " << options.readyFile << "\n";
    }
    std::cout << "ready in=" << ports.InName() << " out=" << ports.OutName() << std::endl;

    WirePacer pacer;
    bool running = true;
    while (running) {
        auto incoming = inbox.Take();
        if (!incoming) break;
        log.Message("in", incoming->bytes, incoming->arrival);
        auto ready = Clock::now();
        if (options.wireSpeed) {
            ready = pacer.Received(incoming->arrival, incoming->bytes.size());
            if (!inbox.SleepUntil(ready)) break;
        }
        for (const auto& message : session.OnMessage(incoming->bytes)) {
            if (options.wireSpeed && !inbox.SleepUntil(pacer.Sent(ready, message.size()))) {
                running = false;
                break;
            }
            if (!ports.Send(message)) log.Note("send failed");
            log.Message("out", message, Clock::now());
        }
    }

    ports.Close();
    return finish(0);
}
