/*
 * Looks for the device module among a few candidate libraries and builds MIDI drivers and a wave
 * output from the one it accepts. The outcome of the single search, success or failure, sits in
 * one shared state behind a mutex, and the factories reach it through Devices(). A path given to
 * UseDeviceModule therefore counts only before the first call of Devices(). The wave output object
 * defers that call until it is first asked for something.
 */
#include "app/Devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace morvadel {

namespace {

constexpr const char* kModuleName = "morvadel-devices";

struct Loaded {
    std::mutex mutex;
    std::string path;   // chosen by UseDeviceModule, else empty
    bool tried = false;
    const DeviceModule* module = nullptr;
};

// A function-local static is built at the first call, even when several threads arrive at once, so
// no start-up order matters.
Loaded& State() {
    static Loaded state;
    return state;
}

// Beside the program (a build), then where an installation puts it; never a folder that
// the environment or the working folder names.
QStringList Candidates(const std::string& chosen) {
    // A chosen path is the sole candidate: if it fails, the program's own places are not tried.
    if (!chosen.empty()) return {QString::fromStdString(chosen)};
    const QString programDir = QCoreApplication::applicationDirPath();
    // cleanPath drops the trailing slash, so the separator is added again before the module's
    // name. The name has no suffix because QLibrary tries the platform's own.
    return {programDir + QLatin1Char('/') + QLatin1String(kModuleName),
            QDir::cleanPath(programDir + QStringLiteral("/" MORVADEL_DEVICES_FROM_BIN "/")) + QLatin1Char('/') +
                QLatin1String(kModuleName)};
}

// Tries the candidates in order and returns the first that has the entry point and the expected
// version. The reasons for each rejection are gathered and printed together, only when no
// candidate is left.
const DeviceModule* Load(const std::string& chosen) {
    QStringList errors;
    for (const QString& candidate : Candidates(chosen)) {
        // Never unloaded: its drivers and sinks live until the program ends.
        auto* library = new QLibrary(candidate);
        // resolve() loads the library itself when needed, so a null entry means either a failed
        // load or a missing symbol.
        auto entry = reinterpret_cast<DeviceModuleEntry>(library->resolve(kDeviceModuleEntry));
        if (!entry) {
            errors << library->errorString();
            delete library;
            continue;
        }
        const DeviceModule* module = entry();
        if (module && module->version == kDeviceModuleVersion) return module;
        errors << QStringLiteral("%1 is of another version of the program").arg(library->fileName());
        // Deleting a QLibrary does not unload it, hence the explicit unload for a rejected module.
        library->unload();
        delete library;
    }
    std::fprintf(stderr, "morvadel: no MIDI or sound devices, the device module could not be loaded: %s\n",
                 errors.join(QStringLiteral("; ")).toLocal8Bit().constData());
    return nullptr;
}

} // namespace

void UseDeviceModule(const std::string& path) {
    Loaded& state = State();
    const std::lock_guard lock(state.mutex);
    state.path = path;
}

const DeviceModule* Devices() {
    Loaded& state = State();
    const std::lock_guard lock(state.mutex);
    if (!state.tried) {
        // Set whatever Load returns, so a failure is remembered too: later calls return null at
        // once and the message is not printed again.
        state.tried = true;
        state.module = Load(state.path);
    }
    return state.module;
}

// Null means either not yet asked for or failed to load; this call never starts the search.
const DeviceModule* LoadedDevices() {
    Loaded& state = State();
    const std::lock_guard lock(state.mutex);
    return state.module;
}

std::unique_ptr<MidiInDriver> CreateModuleMidiIn() {
    const DeviceModule* devices = Devices();
    return devices ? CreateMidiInDriver(devices->midi()) : NoMidiInDriver();
}

std::unique_ptr<MidiOutDriver> CreateModuleMidiOut() {
    const DeviceModule* devices = Devices();
    return devices ? CreateMidiOutDriver(devices->midi()) : NoMidiOutDriver();
}

namespace {

// The module's wave output, made when the devices are first listed or opened: the window
// makes its sound component before its first paint.
class ModuleWaveOut : public WaveOutSystem {
public:
    explicit ModuleWaveOut(EventLoop& events) : events_(events) {}

    int GetNumDevs() override { return System().GetNumDevs(); }
    std::string GetDevName(int deviceId) override { return System().GetDevName(deviceId); }
    int Open(int deviceId, const WaveFormat& format, Done done, std::unique_ptr<WaveOutDevice>& device) override {
        return System().Open(deviceId, format, std::move(done), device);
    }

private:
    WaveOutSystem& System() {
        if (!system_) {
            const DeviceModule* devices = Devices();
            if (devices) system_ = devices->createWaveOut(events_);
            // Covers both a missing module and a module that returned no wave output, so system_
            // is never null when it is dereferenced below.
            if (!system_) system_ = std::make_unique<NoWaveOutSystem>();
        }
        return *system_;
    }

    EventLoop& events_;
    std::unique_ptr<WaveOutSystem> system_;
};

} // namespace

std::unique_ptr<WaveOutSystem> CreateModuleWaveOut(EventLoop& events) {
    return std::make_unique<ModuleWaveOut>(events);
}

} // namespace morvadel
