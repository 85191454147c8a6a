/*
 * Carries MIDI messages between a replaceable driver and the main thread, and remembers which port
 * is chosen. Input arrives on a driver thread, is queued under a mutex and announced by a task
 * posted to the event loop; the main thread then takes the events one by one. Posted tasks reach
 * the input object through a weak pointer, so they do nothing once it is gone. Port choice and
 * driver can change only while the device is closed. The last part picks the first MIDI service
 * that yields a driver, or one without ports.
 */
#include "platform/Midi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvadel {

void MidiDeviceChoice::Select(int id) {
    // An id out of range leaves the earlier choice standing; with an empty list, id 0 is out of
    // range too.
    if (id < 0 || id >= Count()) return;
    id_ = id;
    name_ = names_[static_cast<std::size_t>(id)];
}

bool MidiDeviceChoice::SelectByName(const std::string& name) {
    // When two ports share a name, the first one wins.
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) return false;
    Select(static_cast<int>(it - names_.begin()));
    return true;
}

void MidiDeviceChoice::Reset(std::vector<std::string> names) {
    // Copied because name_ is cleared below. The choice follows the name, not the index: with "B"
    // chosen from A, B, a new list B, C moves the id from 1 to 0. If the name is gone the first
    // port is taken, and an empty list leaves id -1.
    const std::string chosen = name_;
    names_ = std::move(names);
    id_ = -1;
    name_.clear();
    if (!SelectByName(chosen)) Select(0);
}

void TMidiInput::RefreshDevices() {
    // An open device keeps its list, so the id goes on naming the port that was opened.
    if (!open_ && driver_) device_.Reset(driver_->PortNames());
}

void TMidiOutput::RefreshDevices() {
    if (!open_ && driver_) device_.Reset(driver_->PortNames());
}

void TMidiInput::ReplaceDriver(std::unique_ptr<MidiInDriver> driver) {
    if (open_ || !driver) return;
    // The watch was made by the old driver, so it ends before that driver is destroyed. A
    // registered callback is then watched for again on the new one.
    watch_.reset();
    driver_ = std::move(driver);
    device_.Reset(driver_->PortNames());
    if (onPortsChanged_) Watch();
}

bool TMidiInput::WatchPorts(std::function<void()> onChanged, int settleMs) {
    watch_.reset();
    onPortsChanged_ = std::move(onChanged);
    settleMs_ = settleMs;
    if (!onPortsChanged_) {
        if (settle_) settle_->Stop();
        return false;
    }
    // The timer is made once and reads onPortsChanged_ when it fires, so a later call can swap the
    // callback without a new timer.
    if (!settle_) {
        settle_ = loop_.CreateTimer([this] {
            // Cleared before the callback runs, so that a change arriving during it starts a new
            // burst instead of being lost.
            changePending_->store(false);
            if (onPortsChanged_) onPortsChanged_();
        });
    }
    Watch();
    // False when there is no driver or the driver gives no watch.
    return watch_ != nullptr;
}

// The service announces each port on a thread of its own, often several in a row (a
// client with two ports, a client that leaves): the first change of a burst starts the
// settle timer on the main thread, and the ones until it fires only join it.
void TMidiInput::Watch() {
    if (!driver_) return;
    watch_ = driver_->WatchPorts(
        [pending = changePending_, weak = std::weak_ptr<TMidiInput*>(self_), &loop = loop_] {
            // Runs off the main thread, so it touches only the shared atomic flag and Post.
            // exchange returns the old value: the first change sees false and posts, later ones
            // see true and leave.
            if (pending->exchange(true)) return;
            loop.Post([weak] {
                auto self = weak.lock();
                if (!self || !*self) return;
                TMidiInput& input = **self;
                if (input.settle_ && !input.settle_->IsActive()) input.settle_->Start(input.settleMs_);
            });
        });
}

void TMidiOutput::ReplaceDriver(std::unique_ptr<MidiOutDriver> driver) {
    if (open_ || !driver) return;
    driver_ = std::move(driver);
    device_.Reset(driver_->PortNames());
}

// device_ reads the member driver_, since the parameter has been moved from; driver_ must
// therefore be declared before device_. self_ holds a pointer to this object that the destructor
// sets to null, which is how late tasks learn that it is gone.
TMidiInput::TMidiInput(std::unique_ptr<MidiInDriver> driver, EventLoop& loop)
    : driver_(std::move(driver)), loop_(loop),
      device_(driver_ ? driver_->PortNames() : std::vector<std::string>{}),
      self_(std::make_shared<TMidiInput*>(this)) {}

TMidiInput::~TMidiInput() {
    watch_.reset();
    CloseDevice();
    // The driver goes first: its threads may still be calling Deliver while it shuts down.
    driver_.reset();
    *self_ = nullptr;
}

void TMidiInput::SetDeviceID(int id) {
    if (!open_) device_.Select(id);
}

bool TMidiInput::SetProductName(const std::string& name) { return !open_ && device_.SelectByName(name); }

void TMidiInput::OpenDevice() {
    // Id -1 means that no port is chosen. Opening alone queues nothing: Deliver discards messages
    // until StartInput.
    if (open_ || device_.Id() < 0 || !driver_) return;
    dropped_ = 0;
    open_ = driver_->Open(device_.Id(), [this](const std::uint8_t* data, std::size_t size) {
        Deliver(data, size);
    });
}

void TMidiInput::StartInput() {
    std::lock_guard lock(mutex_);
    if (open_) started_ = true;
}

// Deliver tests started_ under the same lock, so nothing is queued once this returns.
void TMidiInput::StopInput() {
    std::lock_guard lock(mutex_);
    started_ = false;
}

void TMidiInput::CloseDevice() {
    // Queuing stops first, then the driver closes without the lock held, because Deliver takes
    // that lock on the driver's thread. The queue is emptied last, so unread messages are lost. A
    // notification still on its way finds no events and makes no call.
    StopInput();
    if (open_) driver_->Close();
    open_ = false;
    std::lock_guard lock(mutex_);
    queue_.clear();
}

int TMidiInput::PendingEventCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

std::unique_ptr<TMyMidiEvent> TMidiInput::TakeEvent() {
    std::lock_guard lock(mutex_);
    // Null means the queue is empty; otherwise the oldest event passes to the caller.
    if (queue_.empty()) return nullptr;
    auto event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

// Driver thread: copy the bytes into the queue and post one notification for all
// messages queued until the main thread has taken it.
void TMidiInput::Deliver(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || (SysexOnly && data[0] != 0xF0)) return;
    std::lock_guard lock(mutex_);
    if (!started_) return;
    // A full queue drops the newest message and counts it; those already waiting are kept in
    // order.
    if (static_cast<int>(queue_.size()) >= Capacity) {
        ++dropped_;
        return;
    }
    auto event = std::make_unique<TMyMidiEvent>();
    event->SysexData.assign(data, data + size);
    queue_.push_back(std::move(event));
    if (notifyPending_) return;
    notifyPending_ = true;
    loop_.Post([weak = std::weak_ptr<TMidiInput*>(self_)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        TMidiInput& input = **self;
        {
            std::lock_guard lock(input.mutex_);
            // Reset before the handler runs, so a message that comes in meanwhile posts another
            // notification. The lock is released first because PendingEventCount and TakeEvent
            // lock the mutex themselves.
            input.notifyPending_ = false;
        }
        if (input.OnMidiInput && input.PendingEventCount() > 0) input.OnMidiInput();
    });
}

TMidiOutput::TMidiOutput(std::unique_ptr<MidiOutDriver> driver)
    : driver_(std::move(driver)),
      device_(driver_ ? driver_->PortNames() : std::vector<std::string>{}) {}

TMidiOutput::~TMidiOutput() { CloseDevice(); }

void TMidiOutput::SetDeviceID(int id) {
    if (!open_) device_.Select(id);
}

bool TMidiOutput::SetProductName(const std::string& name) { return !open_ && device_.SelectByName(name); }

void TMidiOutput::OpenDevice() {
    if (open_ || device_.Id() < 0 || !driver_) return;
    open_ = driver_->Open(device_.Id());
}

void TMidiOutput::CloseDevice() {
    if (open_) driver_->Close();
    open_ = false;
}

bool TMidiOutput::SendLongMessage(const std::uint8_t* data, std::size_t size) {
    // open_ is set only by a driver that opened, so the test also guards against a null driver_.
    return open_ && driver_->Send(data, size);
}

namespace {

// What stands in when no service can be used: no ports, nothing opens.
class NoMidiIn : public MidiInDriver {
public:
    std::vector<std::string> PortNames() override { return {}; }
    bool Open(int, Receive) override { return false; }
    void Close() override {}
};

class NoMidiOut : public MidiOutDriver {
public:
    std::vector<std::string> PortNames() override { return {}; }
    bool Open(int) override { return false; }
    void Close() override {}
    bool Send(const std::uint8_t*, std::size_t) override { return false; }
};

template <class Driver, class Create>
std::unique_ptr<Driver> FirstUsable(MidiBackend& backend, Create create) {
    // An API that is unavailable, or whose create call returns null, passes the turn to the next
    // in the order.
    for (MidiApi api : MidiApiOrder(std::getenv("MORVADEL_MIDI_API"))) {
        if (!backend.Available(api)) continue;
        if (auto driver = create(api)) return driver;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<MidiInDriver> NoMidiInDriver() { return std::make_unique<NoMidiIn>(); }
std::unique_ptr<MidiOutDriver> NoMidiOutDriver() { return std::make_unique<NoMidiOut>(); }

std::vector<MidiApi> MidiApiOrder(const char* requested) {
    // Only the exact text "jack" counts, and it leaves no fallback to ALSA. An unset variable or
    // other text tries ALSA first, then JACK.
    if (requested && std::strcmp(requested, "jack") == 0) return {MidiApi::kJack};
    return {MidiApi::kAlsaSequencer, MidiApi::kJack};
}

std::unique_ptr<MidiInDriver> CreateMidiInDriver(MidiBackend& backend, const std::string& clientName) {
    auto driver = FirstUsable<MidiInDriver>(backend, [&](MidiApi api) { return backend.CreateIn(api, clientName); });
    // The portless driver replaces null, so callers get an object whose empty port list leaves
    // nothing to choose or open.
    if (!driver) driver = std::make_unique<NoMidiIn>();
    return driver;
}

std::unique_ptr<MidiOutDriver> CreateMidiOutDriver(MidiBackend& backend, const std::string& clientName) {
    auto driver = FirstUsable<MidiOutDriver>(backend, [&](MidiApi api) { return backend.CreateOut(api, clientName); });
    if (!driver) driver = std::make_unique<NoMidiOut>();
    return driver;
}

} // namespace morvadel
