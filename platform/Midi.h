#pragma once
// MIDI ports as the transfers use them: one input and one output component, each
// selecting a device by number or by exact name while closed.
//
// TMidiInput and TMidiOutput hold the behaviour the program relies on (device list
// taken at creation, the bounded input queue, notification on the main thread);
// a MidiDriver underneath talks to the system. The component chooses the service (ALSA
// sequencer or JACK) and asks a backend (platform/rtmidi) for drivers on it.

#include "platform/EventLoop.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvadel {

//! One received system-exclusive message, F0 to F7 inclusive.
struct TMyMidiEvent {
    std::vector<std::uint8_t> SysexData;
};

//! Watching a MIDI service for ports that come or go; the watching ends when this is destroyed.
class MidiPortWatch {
public:
    virtual ~MidiPortWatch() = default;
};

//! An input port of the system's MIDI service. Its callback runs on the driver's thread.
class MidiInDriver {
public:
    using Receive = std::function<void(const std::uint8_t* data, std::size_t size)>;
    virtual ~MidiInDriver() = default;
    virtual std::vector<std::string> PortNames() = 0;
    //! Opens port index and delivers every complete system-exclusive message to receive.
    virtual bool Open(int index, Receive receive) = 0;
    virtual void Close() = 0;
    //! Calls changed whenever a port of the driver's service, input or output, comes, goes or
    //! is renamed, on whatever thread the service announces it, never once the handle is
    //! destroyed. Null when the service announces nothing.
    virtual std::unique_ptr<MidiPortWatch> WatchPorts(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
};

//! An output port of the system's MIDI service.
class MidiOutDriver {
public:
    virtual ~MidiOutDriver() = default;
    virtual std::vector<std::string> PortNames() = 0;
    virtual bool Open(int index) = 0;
    virtual void Close() = 0;
    //! Sends one complete message; the bytes are copied before it returns.
    virtual bool Send(const std::uint8_t* data, std::size_t size) = 0;
};

//! The device list taken when a component is created (or refreshed), and the device chosen from it.
class MidiDeviceChoice {
public:
    explicit MidiDeviceChoice(std::vector<std::string> names) : names_(std::move(names)) {
        Select(0);
    }
    int Count() const { return static_cast<int>(names_.size()); }
    int Id() const { return id_; }
    const std::string& Name() const { return name_; }
    //! Chooses device id; a number outside the list changes nothing.
    void Select(int id);
    //! Chooses the device of exactly this name; false when none has it.
    bool SelectByName(const std::string& name);
    //! Takes a new list; the chosen device stays chosen when the list still has its name,
    //! else the first one is.
    void Reset(std::vector<std::string> names);

private:
    std::vector<std::string> names_;
    int id_ = -1;
    std::string name_;
};

class TMidiInput {
public:
    //! Takes the device list once, now; selects device 0 when there is one.
    TMidiInput(std::unique_ptr<MidiInDriver> driver, EventLoop& loop);
    ~TMidiInput();
    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    //! Number of devices, as counted at creation or at the last refresh.
    int NumDevs() const { return device_.Count(); }
    //! Selects device id (only while closed) and fills ProductName.
    void SetDeviceID(int id);
    int DeviceID() const { return device_.Id(); }
    const std::string& ProductName() const { return device_.Name(); }
    //! Selects the device of exactly this name (only while closed); false when none has it.
    bool SetProductName(const std::string& name);
    //! Reads the device list again (only while closed), keeping the chosen device by name.
    void RefreshDevices();
    //! Takes another driver (only while closed) and its device list, keeping the chosen
    //! device by name: a driver made later than the component, once the window is up.
    void ReplaceDriver(std::unique_ptr<MidiInDriver> driver);
    //! Runs onChanged on the main thread once the ports of the driver's service (inputs and
    //! outputs alike) have changed: one call for a burst of changes, settleMs after its
    //! first. The watch follows a replaced driver; an empty onChanged ends it. False when
    //! the service announces nothing.
    bool WatchPorts(std::function<void()> onChanged, int settleMs = 100);

    // The driver hands over whole messages, so the two buffer settings only record
    // the sizes asked for; Capacity bounds the queue.
    int SysexBufferSize = 4096;
    int SysexBufferCount = 16;
    int Capacity = 1024;
    bool SysexOnly = true;

    //! Opens the selected device; fails silently (IsOpen tells).
    void OpenDevice();
    void StartInput();
    void StopInput();
    void CloseDevice();
    bool IsOpen() const { return open_; }

    //! Runs on the main thread when messages have been queued.
    std::function<void()> OnMidiInput;
    int PendingEventCount() const;
    //! Removes and returns the oldest queued message, or null when none is queued.
    std::unique_ptr<TMyMidiEvent> TakeEvent();
    //! Messages dropped because the queue was full since the device was opened.
    std::uint64_t DroppedCount() const { return dropped_.load(); }

private:
    void Deliver(const std::uint8_t* data, std::size_t size); // driver thread
    void Watch();

    std::unique_ptr<MidiInDriver> driver_;
    EventLoop& loop_;
    MidiDeviceChoice device_;
    bool open_ = false;
    std::atomic<bool> started_{false};

    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<TMyMidiEvent>> queue_;
    bool notifyPending_ = false;
    std::atomic<std::uint64_t> dropped_{0};
    // Lets a posted notification that outlives this object do nothing.
    std::shared_ptr<TMidiInput*> self_;

    std::function<void()> onPortsChanged_;
    int settleMs_ = 100;
    std::unique_ptr<OneShotTimer> settle_;
    std::shared_ptr<std::atomic<bool>> changePending_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<MidiPortWatch> watch_;   // destroyed first: no call from the driver after it
};

class TMidiOutput {
public:
    explicit TMidiOutput(std::unique_ptr<MidiOutDriver> driver);
    ~TMidiOutput();
    TMidiOutput(const TMidiOutput&) = delete;
    TMidiOutput& operator=(const TMidiOutput&) = delete;

    int NumDevs() const { return device_.Count(); }
    void SetDeviceID(int id);
    int DeviceID() const { return device_.Id(); }
    const std::string& ProductName() const { return device_.Name(); }
    bool SetProductName(const std::string& name);
    //! Reads the device list again (only while closed), keeping the chosen device by name.
    void RefreshDevices();
    //! Takes another driver (only while closed) and its device list, keeping the chosen
    //! device by name: a driver made later than the component, once the window is up.
    void ReplaceDriver(std::unique_ptr<MidiOutDriver> driver);

    //! Opens the selected device; fails silently (IsOpen tells).
    void OpenDevice();
    void CloseDevice();
    bool IsOpen() const { return open_; }
    //! Sends one system-exclusive message from a copy of the bytes.
    bool SendLongMessage(const std::uint8_t* data, std::size_t size);
    bool SendLongMessage(const std::vector<std::uint8_t>& bytes) {
        return SendLongMessage(bytes.data(), bytes.size());
    }

private:
    std::unique_ptr<MidiOutDriver> driver_;
    MidiDeviceChoice device_;
    bool open_ = false;
};

//! The system MIDI services a backend may offer.
enum class MidiApi { kAlsaSequencer, kJack };

//! A backend of MIDI drivers (platform/rtmidi). It opens the service it is told to and
//! chooses none itself: the MIDI component decides which one to ask for.
class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    //! True when the service is there to be used: the ALSA sequencer's device exists,
    //! a JACK server answers.
    virtual bool Available(MidiApi api) = 0;
    //! A driver on api, or null when the backend cannot make one there.
    virtual std::unique_ptr<MidiInDriver> CreateIn(MidiApi api, const std::string& clientName) = 0;
    virtual std::unique_ptr<MidiOutDriver> CreateOut(MidiApi api, const std::string& clientName) = 0;
};

//! The services to try, in order, for the value of MORVADEL_MIDI_API (null when unset):
//! JACK alone for "jack", else the ALSA sequencer and then JACK.
std::vector<MidiApi> MidiApiOrder(const char* requested);

//! Drivers from backend on the first service of MidiApiOrder(MORVADEL_MIDI_API) that is
//! available and gives one, so JACK stands in when the ALSA sequencer is missing. Never
//! null: without any usable service the driver lists no ports and opens none.
std::unique_ptr<MidiInDriver> CreateMidiInDriver(MidiBackend& backend,
                                                 const std::string& clientName = "Morvadel");
std::unique_ptr<MidiOutDriver> CreateMidiOutDriver(MidiBackend& backend,
                                                   const std::string& clientName = "Morvadel");

//! Drivers that stand in where no service can be used: no ports, nothing opens.
std::unique_ptr<MidiInDriver> NoMidiInDriver();
std::unique_ptr<MidiOutDriver> NoMidiOutDriver();

} // namespace morvadel
