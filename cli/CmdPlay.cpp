// morvadel-cli play FILE: plays the sound once on a wave output device and returns
// when it has been played whole, or when it was stopped with Ctrl+C.

#include "audio/Sound.h"
#include "cli/Cli.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtWaveOut.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace morvadel::cli {

namespace {

constexpr const char* kPlayUsage = "play FILE [--device N]";

int stopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(stopPipe[1], &byte, 1);
}

//! Turns SIGINT and SIGTERM into a readable pipe for as long as it lives.
class StopSignals {
public:
    StopSignals() {
        if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        installed_ = true;
    }
    ~StopSignals() {
        if (!installed_) return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        close(stopPipe[0]);
        close(stopPipe[1]);
        stopPipe[0] = stopPipe[1] = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int fd() const { return installed_ ? stopPipe[0] : -1; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    bool installed_ = false;
};

int RunPlay(const Args& args) {
    const Command self{"play", kPlayUsage, {}, nullptr};
    if (args.positional.size() != 1) return Usage(self);
    for (const auto& option : args.options)
        if (option.first != "--device") return Usage(self);
    std::error_code ec;
    const std::string file = std::filesystem::absolute(args.positional.front(), ec).string();
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        std::cerr << "File not found: '" << args.positional.front() << "'" << std::endl;
        return kFailed;
    }

    // Last to go, after the sound and its device: the program exits only once the
    // stopped sinks are released.
    struct ReleaseSinksAtEnd {
        ~ReleaseSinksAtEnd() { ReleaseStoppedSinks(); }
    } releaseSinksAtEnd;
    CliHost host;
    QtEventLoop loop;
    auto waveOut = CreateWaveOutSystem(loop);
    TSound sound(*waveOut, host, SoundFormats());
    std::vector<std::string> devices;
    sound.FillDeviceList(devices);
    if (auto device = args.Get("--device")) {
        // A device number from `ports`, or a device's exact name.
        if (!device->empty() && device->size() < 6 && device->find_first_not_of("0123456789") == std::string::npos) {
            sound.SetDeviceID(std::stoi(*device));
        } else {
            auto it = std::find(devices.begin(), devices.end(), *device);
            if (it == devices.end()) {
                host.ShowMessage("No wave output device is named '" + *device + "'");
                return kFailed;
            }
            sound.SetDeviceID(static_cast<int>(it - devices.begin()));
        }
    }

    const HandlerResult loaded = sound.LoadFromFile(file);
    if (!loaded) {
        host.ShowMessage(loaded.Text(kCouldNotLoadText));
        return kFailed;
    }

    QEventLoop events;
    bool finished = false;
    bool stopped = false;
    sound.SetOnDone([&] {
        sound.Unload();
        finished = true;
        events.quit();
    });
    StopSignals stopSignals;
    QSocketNotifier notifier(stopSignals.fd(), QSocketNotifier::Read);
    notifier.setEnabled(stopSignals.fd() >= 0);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char drain[16];
        while (read(stopSignals.fd(), drain, sizeof drain) > 0) {}
        stopped = true;
        sound.Stop();
    });

    sound.Play();
    if (!sound.Playing()) {
        // Play has shown why the device did not start.
        sound.Unload();
        return kFailed;
    }
    host.SetStatus("Playing...   Press Ctrl+C to stop");
    while (!finished) events.exec();
    host.SetStatus(stopped ? "Stopped" : "Ready");
    return stopped ? kFailed : kOk;
}

} // namespace

MORVADEL_CLI_COMMAND("play", kPlayUsage, {}, &RunPlay);

} // namespace morvadel::cli
