/*
 * Exercises TMidiInput, TMidiOutput and the choice of MIDI service without real ports. Fake
 * drivers record calls in a FakeState that the test keeps, and the test plays the driver's part by
 * invoking the callbacks stored there. Notifications and port changes go through a ManualClock, so
 * nothing is announced until a test runs or advances it. The state must outlive the components,
 * since drivers and watches hold references to it. The closing tests use a fake backend, partly
 * with MORVADEL_MIDI_API set, to see which services are asked for a driver.
 */
#include "platform/Midi.h"
#include "platform/testing/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace morvadel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the fake drivers were asked to do, shared with the test after the component owns them.
struct FakeState {
    std::vector<std::string> names;
    bool openSucceeds = true;
    // Indexes passed to Open, recorded even when the open is made to fail.
    std::vector<int> opened;
    int closes = 0;
    // Set by FakeIn::Open and left in place by Close, so a test can still deliver a message after
    // the port was closed.
    MidiInDriver::Receive receive;
    std::vector<Bytes> sent;
    std::function<void()> portsChanged;   // the service's announcement, while watched
    int watchesEnded = 0;
};

class FakeWatch : public MidiPortWatch {
public:
    explicit FakeWatch(FakeState& state) : s_(state) {}
    ~FakeWatch() override {
        // The callback goes with the watch, so a non-empty portsChanged means that a watch is
        // active on this state.
        s_.portsChanged = nullptr;
        ++s_.watchesEnded;
    }

private:
    FakeState& s_;
};

class FakeIn : public MidiInDriver {
public:
    explicit FakeIn(FakeState& state) : s_(state) {}
    std::vector<std::string> PortNames() override { return s_.names; }
    bool Open(int index, Receive receive) override {
        s_.opened.push_back(index);
        // Kept even when openSucceeds is false, which lets a test deliver to a port that failed to
        // open.
        s_.receive = std::move(receive);
        return s_.openSucceeds;
    }
    void Close() override { ++s_.closes; }
    std::unique_ptr<MidiPortWatch> WatchPorts(std::function<void()> changed) override {
        s_.portsChanged = std::move(changed);
        return std::make_unique<FakeWatch>(s_);
    }

private:
    FakeState& s_;
};

class FakeOut : public MidiOutDriver {
public:
    explicit FakeOut(FakeState& state) : s_(state) {}
    std::vector<std::string> PortNames() override { return s_.names; }
    bool Open(int index) override {
        s_.opened.push_back(index);
        return s_.openSucceeds;
    }
    void Close() override { ++s_.closes; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        // Copies the bytes, so the record does not depend on the sender's buffer afterwards.
        s_.sent.emplace_back(data, data + size);
        return true;
    }

private:
    FakeState& s_;
};

// Fills the message with the tag and then overwrites both ends with the system exclusive start and
// end bytes: Sysex(2) is F0 02 02 02 02 02 F7. The size must be at least 2 to hold both markers.
// Distinct tags let tests tell messages apart.
Bytes Sysex(std::uint8_t tag, std::size_t size = 7) {
    Bytes bytes(size, tag);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

class MidiInputTest : public ::testing::Test {
protected:
    // The names are set before a test calls Make, because the component reads the list when it is
    // created. "FZ" is also the beginning of "FZ in", so a match by prefix would pick the wrong
    // port.
    MidiInputTest() { state_.names = {"FZ in", "FZ", "Other"}; }

    // Tests hold the result in a local variable, so it is destroyed before the fixture's state and
    // clock that it refers to.
    std::unique_ptr<TMidiInput> Make() {
        auto input = std::make_unique<TMidiInput>(std::make_unique<FakeIn>(state_), clock_);
        input->OnMidiInput = [this] { ++notifications_; };
        return input;
    }
    // The driver thread's part, played by the test.
    void Arrive(const Bytes& bytes) {
        // Calling an empty std::function would throw. The assertion ends only this helper, and the
        // calling test goes on with a recorded failure.
        ASSERT_TRUE(state_.receive);
        state_.receive(bytes.data(), bytes.size());
    }
    // Takes events until TakeEvent returns null, so the queue is left empty.
    std::vector<Bytes> Drain(TMidiInput& input) {
        std::vector<Bytes> all;
        while (auto event = input.TakeEvent()) all.push_back(event->SysexData);
        return all;
    }

    FakeState state_;
    testing::ManualClock clock_;
    int notifications_ = 0;
};

TEST_F(MidiInputTest, TakesTheDeviceListOnceAndSelectsTheFirst) {
    auto input = Make();
    // The driver now lists four names, but the component still counts three, which puts index 3
    // out of range below.
    state_.names.push_back("Plugged in later");
    EXPECT_EQ(input->NumDevs(), 3);
    EXPECT_EQ(input->DeviceID(), 0);
    EXPECT_EQ(input->ProductName(), "FZ in");
    input->SetDeviceID(3);
    EXPECT_EQ(input->DeviceID(), 0) << "a device counted after creation is not there";
}

TEST_F(MidiInputTest, WithoutDevicesNothingIsSelectedOrOpened) {
    state_.names.clear();
    auto input = Make();
    EXPECT_EQ(input->NumDevs(), 0);
    EXPECT_EQ(input->DeviceID(), -1);
    EXPECT_EQ(input->ProductName(), "");
    input->OpenDevice();
    EXPECT_FALSE(input->IsOpen());
    EXPECT_TRUE(state_.opened.empty());
}

TEST_F(MidiInputTest, DeviceIdFillsProductNameAndIgnoresNumbersOutOfRange) {
    auto input = Make();
    input->SetDeviceID(2);
    EXPECT_EQ(input->ProductName(), "Other");
    // The valid range is 0 to 2, so -1 and 3 are the nearest values outside it, and both leave the
    // selection at 2.
    input->SetDeviceID(-1);
    input->SetDeviceID(3);
    EXPECT_EQ(input->DeviceID(), 2);
    EXPECT_EQ(input->ProductName(), "Other");
}

// The service announces ports on threads of its own: each burst reaches the main thread
// as one call, once it has settled. The watch follows a replaced driver and ends with
// the component, and an announcement still on its way then does nothing.
TEST_F(MidiInputTest, PortChangesReachTheLoopOncePerBurst) {
    auto input = Make();
    int changes = 0;
    // The second argument is the settling time on the clock: after the burst, 99 units bring no
    // call and one more brings the first.
    ASSERT_TRUE(input->WatchPorts([&] { ++changes; }, 100));
    // Joining before the clock moves ensures that all three announcements are in, so they form a
    // single burst.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) state_.portsChanged();
    }).join();
    clock_.Advance(99);
    EXPECT_EQ(changes, 0);
    clock_.Advance(1);
    EXPECT_EQ(changes, 1);
    state_.portsChanged();
    clock_.Advance(100);
    EXPECT_EQ(changes, 2) << "a change after the call is a burst of its own";

    FakeState next;
    // Replacing the driver ends the watch on the old one and starts one on the new, without a
    // second call to WatchPorts.
    input->ReplaceDriver(std::make_unique<FakeIn>(next));
    EXPECT_EQ(state_.watchesEnded, 1);
    ASSERT_TRUE(next.portsChanged);
    next.portsChanged();
    clock_.Advance(100);
    EXPECT_EQ(changes, 3);

    // This announcement is still waiting to settle when the component is destroyed. Advancing by
    // 1000, far past the 100 needed, must leave the count at 3.
    next.portsChanged();
    input.reset();
    EXPECT_EQ(next.watchesEnded, 1);
    clock_.Advance(1000);
    EXPECT_EQ(changes, 3);
}

TEST_F(MidiInputTest, ADriverThatAnnouncesNothingIsNotWatched) {
    testing::ManualClock clock;
    TMidiInput input(NoMidiInDriver(), clock);
    EXPECT_FALSE(input.WatchPorts([] {}));
}

// The id is the selection expected after the call; for a name that is not found it is 2, the one
// chosen beforehand.
struct NameCase { const char* name; bool found; int id; };

class ProductNameTest : public MidiInputTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ProductNameTest, SelectsExactNamesOnly) {
    const NameCase& c = GetParam();
    auto input = Make();
    auto output = std::make_unique<TMidiOutput>(std::make_unique<FakeOut>(state_));
    // Index 2 is not the answer to any case that succeeds, so a match has to move the selection
    // and a miss has to leave it alone.
    input->SetDeviceID(2);
    output->SetDeviceID(2);
    EXPECT_EQ(input->SetProductName(c.name), c.found);
    EXPECT_EQ(output->SetProductName(c.name), c.found);
    EXPECT_EQ(input->DeviceID(), c.id);
    EXPECT_EQ(output->DeviceID(), c.id);
    EXPECT_EQ(input->ProductName(), state_.names[static_cast<std::size_t>(c.id)]);
}

// "FZ" must select index 1 although "FZ in" comes earlier in the list. The misses differ by letter
// case, a trailing space, a shortened name and an empty one.
INSTANTIATE_TEST_SUITE_P(Names, ProductNameTest,
                         ::testing::Values(NameCase{"FZ", true, 1}, NameCase{"FZ in", true, 0},
                                           NameCase{"fz", false, 2}, NameCase{"FZ ", false, 2},
                                           NameCase{"F", false, 2}, NameCase{"", false, 2}));

TEST_F(MidiInputTest, SelectionIsRefusedWhileOpen) {
    auto input = Make();
    input->OpenDevice();
    ASSERT_TRUE(input->IsOpen());
    EXPECT_EQ(state_.opened, std::vector<int>{0});
    // While the port is open, selecting by number is ignored silently, whereas selecting by name
    // reports the refusal.
    input->SetDeviceID(1);
    EXPECT_FALSE(input->SetProductName("Other"));
    EXPECT_EQ(input->DeviceID(), 0);
    EXPECT_EQ(input->ProductName(), "FZ in");
    input->CloseDevice();
    EXPECT_TRUE(input->SetProductName("Other"));
    input->OpenDevice();
    EXPECT_EQ(state_.opened, (std::vector<int>{0, 2}));
}

TEST_F(MidiInputTest, OpenDeviceFailsSilently) {
    state_.openSucceeds = false;
    auto input = Make();
    input->OpenDevice();
    EXPECT_FALSE(input->IsOpen());
    input->StartInput();
    // The fake kept the callback despite the failed open, so the message does reach the component,
    // which must discard it.
    Arrive(Sysex(1));
    clock_.RunPending();
    EXPECT_EQ(input->PendingEventCount(), 0);
    EXPECT_EQ(notifications_, 0);
    input->CloseDevice();
    EXPECT_EQ(state_.closes, 0) << "a port that never opened is not closed";
}

TEST_F(MidiInputTest, QueuesOnlyBetweenStartAndStop) {
    auto input = Make();
    input->OpenDevice();
    Arrive(Sysex(1));
    input->StartInput();
    Arrive(Sysex(2));
    input->StopInput();
    Arrive(Sysex(3));
    // Runs before the drain, while message 2 is still queued; emptying the queue first would
    // suppress the notification counted below.
    clock_.RunPending();
    EXPECT_EQ(Drain(*input), std::vector<Bytes>{Sysex(2)});
    EXPECT_EQ(notifications_, 1);
}

TEST_F(MidiInputTest, KeepsOnlySystemExclusiveUnlessAskedOtherwise) {
    auto input = Make();
    input->OpenDevice();
    input->StartInput();
    // A three-byte channel message: its first byte is not F0, so the default filter discards it.
    Arrive({0x90, 0x40, 0x7F});
    Arrive(Sysex(1));
    EXPECT_EQ(Drain(*input), std::vector<Bytes>{Sysex(1)});
    // The filter can be switched while input is running and applies to the messages that arrive
    // next.
    input->SysexOnly = false;
    Arrive({0x90, 0x40, 0x7F});
    EXPECT_EQ(Drain(*input), std::vector<Bytes>{Bytes({0x90, 0x40, 0x7F})});
}

TEST_F(MidiInputTest, FullQueueDropsAndCountsTheNewest) {
    auto input = Make();
    input->Capacity = 4;
    input->OpenDevice();
    input->StartInput();
    // Five messages meet a capacity of four: 1 to 4 stay queued, and 5 is dropped and counted.
    for (std::uint8_t i = 1; i <= 5; ++i) Arrive(Sysex(i));
    EXPECT_EQ(input->PendingEventCount(), 4);
    EXPECT_EQ(input->DroppedCount(), 1u);
    EXPECT_EQ(Drain(*input), (std::vector<Bytes>{Sysex(1), Sysex(2), Sysex(3), Sysex(4)}));
    Arrive(Sysex(6));
    EXPECT_EQ(Drain(*input), std::vector<Bytes>{Sysex(6)}) << "room again once drained";
    EXPECT_EQ(input->DroppedCount(), 1u);
    // Draining does not reset the drop count; reopening the port does.
    input->CloseDevice();
    input->OpenDevice();
    EXPECT_EQ(input->DroppedCount(), 0u) << "counted per opening";
}

TEST_F(MidiInputTest, DefaultCapacityHolds1024) {
    auto input = Make();
    input->OpenDevice();
    input->StartInput();
    // One message more than the default capacity. The cast wraps the tag after 255, which does not
    // matter because only the counts are checked.
    for (int i = 0; i < 1025; ++i) Arrive(Sysex(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(input->PendingEventCount(), 1024);
    EXPECT_EQ(input->DroppedCount(), 1u);
}

TEST_F(MidiInputTest, OneNotificationPerBatchOnTheLoop) {
    auto input = Make();
    int drained = 0;
    // The handler empties the whole queue, so the running total shows that one call served a
    // batch: 3 after the first, 5 after the second.
    input->OnMidiInput = [&] {
        ++notifications_;
        drained += static_cast<int>(Drain(*input).size());
    };
    input->OpenDevice();
    input->StartInput();
    for (std::uint8_t i = 0; i < 3; ++i) Arrive(Sysex(i));
    EXPECT_EQ(notifications_, 0) << "never on the driver's thread";
    clock_.RunPending();
    EXPECT_EQ(notifications_, 1);
    EXPECT_EQ(drained, 3);
    Arrive(Sysex(9));
    Arrive(Sysex(9));
    clock_.RunPending();
    EXPECT_EQ(notifications_, 2);
    EXPECT_EQ(drained, 5);
    // Nothing has arrived since the last batch, so running the clock again must not repeat the
    // notification.
    clock_.RunPending();
    EXPECT_EQ(notifications_, 2);
}

TEST_F(MidiInputTest, NoNotificationForAQueueAlreadyEmptied) {
    auto input = Make();
    input->OpenDevice();
    input->StartInput();
    Arrive(Sysex(1));
    // The queue is emptied before the clock runs, so the notification due for this message finds
    // nothing to announce.
    Drain(*input);
    clock_.RunPending();
    EXPECT_EQ(notifications_, 0);
    Arrive(Sysex(2));
    clock_.RunPending();
    EXPECT_EQ(notifications_, 1) << "the next message is announced again";
}

TEST_F(MidiInputTest, EventsComeOutInOrderAsCopies) {
    auto input = Make();
    input->OpenDevice();
    input->StartInput();
    Bytes big = Sysex(0x11, 136);
    // Marks one byte that is set back to 0 after delivery; reading 0x42 from the event proves that
    // the queue holds its own copy.
    big[5] = 0x42;
    Arrive(big);
    Arrive(Sysex(0x22));
    big[5] = 0;
    auto first = input->TakeEvent();
    auto second = input->TakeEvent();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->SysexData.size(), 136u);
    EXPECT_EQ(first->SysexData[5], 0x42);
    EXPECT_EQ(second->SysexData, Sysex(0x22));
    EXPECT_EQ(input->TakeEvent(), nullptr);
}

TEST_F(MidiInputTest, CloseEmptiesTheQueueAndIgnoresLateCallbacks) {
    auto input = Make();
    input->OpenDevice();
    input->StartInput();
    Arrive(Sysex(1));
    input->CloseDevice();
    EXPECT_EQ(state_.closes, 1);
    EXPECT_EQ(input->PendingEventCount(), 0);
    // The driver may still call back after the close; such a message must neither be queued nor
    // announced.
    Arrive(Sysex(2));
    clock_.RunPending();
    EXPECT_EQ(input->PendingEventCount(), 0);
    EXPECT_EQ(notifications_, 0);
}

TEST_F(MidiInputTest, NotificationAfterDestructionDoesNothing) {
    auto input = Make();
    bool called = false;
    input->OnMidiInput = [&called] { called = true; };
    input->OpenDevice();
    input->StartInput();
    Arrive(Sysex(1));
    // Destroying the component closes its open port, while a notification may still wait on the
    // clock. Running the clock afterwards must not reach the handler.
    input.reset();
    EXPECT_EQ(state_.closes, 1);
    clock_.RunPending();
    EXPECT_FALSE(called);
}

// A real second thread delivers while the main thread drains: every message is either
// received in order or counted as dropped.
TEST_F(MidiInputTest, DriverThreadAgainstMainThread) {
    auto input = Make();
    // A small queue lets the driver thread outrun the main thread, so drops can occur along with
    // deliveries.
    input->Capacity = 16;
    std::vector<int> received;
    input->OnMidiInput = [&] {
        // Rebuilds the number from its three 7-bit parts, undoing the split made by the driver
        // thread.
        while (auto event = input->TakeEvent())
            received.push_back(event->SysexData[1] | event->SysexData[2] << 7 |
                               event->SysexData[3] << 14);
    };
    input->OpenDevice();
    input->StartInput();
    constexpr int kCount = 20000;
    // Atomic because the driver thread sets it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        for (int i = 0; i < kCount; ++i) {
            // The counter is split into 7-bit parts because MIDI data bytes must stay below 0x80.
            // For example, 300 is sent as 44, 2, 0 and read back as 44 + 2 * 128. Three parts give
            // 21 bits, more than enough for 20000.
            Bytes bytes = {0xF0, static_cast<std::uint8_t>(i & 0x7F),
                           static_cast<std::uint8_t>(i >> 7 & 0x7F),
                           static_cast<std::uint8_t>(i >> 14 & 0x7F), 0xF7};
            state_.receive(bytes.data(), bytes.size());
        }
        done = true;
    });
    while (!done) clock_.RunPending();
    driver.join();
    // Messages may arrive after the last run of the loop and before it sees done. Without this run
    // they would be neither received nor counted as dropped, and the sum would fall short.
    clock_.RunPending();
    EXPECT_EQ(received.size() + input->DroppedCount(), static_cast<std::size_t>(kCount));
    // Sorted order together with no equal neighbours means strictly rising numbers: nothing
    // reordered or delivered twice, while gaps left by drops are allowed.
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}

TEST(MidiOutputTest, SendsCopiesOnlyWhileOpen) {
    FakeState state;
    state.names = {"Out A", "Out B"};
    TMidiOutput output(std::make_unique<FakeOut>(state));
    EXPECT_EQ(output.NumDevs(), 2);
    EXPECT_EQ(output.ProductName(), "Out A");
    Bytes message = Sysex(3);
    EXPECT_FALSE(output.SendLongMessage(message));
    output.SetDeviceID(1);
    output.OpenDevice();
    ASSERT_TRUE(output.IsOpen());
    // Ignored because the port is open, so the name stays that of index 1.
    output.SetDeviceID(0);
    EXPECT_EQ(output.ProductName(), "Out B");
    EXPECT_TRUE(output.SendLongMessage(message));
    // Changed after sending, so the recorded message must still be the original one.
    message[1] = 0x55;
    EXPECT_EQ(state.sent, std::vector<Bytes>{Sysex(3)});
    output.CloseDevice();
    EXPECT_FALSE(output.SendLongMessage(message));
    EXPECT_EQ(state.opened, std::vector<int>{1});
    EXPECT_EQ(state.closes, 1);
}

TEST(MidiOutputTest, OpenDeviceFailsSilently) {
    FakeState state;
    state.names = {"Out A"};
    state.openSucceeds = false;
    TMidiOutput output(std::make_unique<FakeOut>(state));
    output.OpenDevice();
    EXPECT_FALSE(output.IsOpen());
    // After a failed open the message is refused before it reaches the driver, which is why sent
    // stays empty.
    EXPECT_FALSE(output.SendLongMessage(Sysex(1)));
    EXPECT_TRUE(state.sent.empty());
}

TEST(MidiComponents, StandWithoutADriver) {
    testing::ManualClock clock;
    // A null driver is accepted: the component then has no devices, and opening it does nothing.
    TMidiInput input(nullptr, clock);
    TMidiOutput output(nullptr);
    input.OpenDevice();
    output.OpenDevice();
    EXPECT_EQ(input.NumDevs(), 0);
    EXPECT_FALSE(input.IsOpen() || output.IsOpen());
}

// A backend whose services are there or not, and which makes drivers or fails to, as
// each case says; it records what it was asked for.
class FakeBackend : public MidiBackend {
public:
    // Availability and creation are separate flags, so a case can have a service that is present
    // but fails to make a driver. All are off unless a case sets them.
    bool alsaAvailable = false, alsaCreates = false, jackAvailable = false, jackCreates = false;
    // Holds attempts to create a driver, in order; queries through Available are not recorded.
    std::vector<MidiApi> asked;
    FakeState alsa, jack;

    FakeBackend() {
        // Each service lists one port with its own name, so the port names reveal which service
        // made the driver.
        alsa.names = {"alsa port"};
        jack.names = {"jack port"};
    }

    bool Available(MidiApi api) override { return api == MidiApi::kJack ? jackAvailable : alsaAvailable; }
    std::unique_ptr<MidiInDriver> CreateIn(MidiApi api, const std::string&) override {
        // Recorded before the check below, so a failed attempt also appears in asked.
        asked.push_back(api);
        if (!Creates(api)) return nullptr;
        return std::make_unique<FakeIn>(api == MidiApi::kJack ? jack : alsa);
    }
    std::unique_ptr<MidiOutDriver> CreateOut(MidiApi api, const std::string&) override {
        asked.push_back(api);
        if (!Creates(api)) return nullptr;
        return std::make_unique<FakeOut>(api == MidiApi::kJack ? jack : alsa);
    }

private:
    bool Creates(MidiApi api) const { return api == MidiApi::kJack ? jackCreates : alsaCreates; }
};

struct ApiCase {
    const char* label;
    const char* requested;            // MORVADEL_MIDI_API, null when unset
    bool alsaAvailable, alsaCreates, jackAvailable, jackCreates;
    std::vector<MidiApi> asked;       // what the component asked the backend to make
    const char* port;                 // the one port the driver lists, null for none
};

void PrintTo(const ApiCase& c, std::ostream* os) { *os << c.label; }

class MidiApiChoice : public ::testing::TestWithParam<ApiCase> {
protected:
    void SetUp() override {
        // The text is copied into a string at once, because the pointer from getenv may no longer
        // be valid after setenv or unsetenv.
        const char* saved = std::getenv("MORVADEL_MIDI_API");
        saved_ = saved ? std::optional<std::string>(saved) : std::nullopt;
        if (GetParam().requested) ::setenv("MORVADEL_MIDI_API", GetParam().requested, 1);
        else ::unsetenv("MORVADEL_MIDI_API");
    }
    void TearDown() override {
        // Restores the exact former state: an empty value is set again as empty, and a variable
        // that was unset is removed.
        if (saved_) ::setenv("MORVADEL_MIDI_API", saved_->c_str(), 1);
        else ::unsetenv("MORVADEL_MIDI_API");
    }
    std::optional<std::string> saved_;
};

// The component chooses the service and the backend only makes what it is asked for,
// for inputs and outputs alike.
TEST_P(MidiApiChoice, FirstUsableServiceInOrder) {
    const ApiCase& c = GetParam();
    for (bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        // A fresh backend for each direction, so the requests made for the input do not show up in
        // the output's list.
        FakeBackend backend;
        backend.alsaAvailable = c.alsaAvailable;
        backend.alsaCreates = c.alsaCreates;
        backend.jackAvailable = c.jackAvailable;
        backend.jackCreates = c.jackCreates;
        std::vector<std::string> names;
        // The fake driver refers to state inside the backend, so it must not outlive it; this
        // temporary ends with the statement and only the names are kept.
        if (input) names = CreateMidiInDriver(backend, "test")->PortNames();
        else names = CreateMidiOutDriver(backend, "test")->PortNames();
        EXPECT_EQ(backend.asked, c.asked);
        EXPECT_EQ(names, c.port ? std::vector<std::string>{c.port} : std::vector<std::string>{});
    }
}

using enum MidiApi;
// An empty variable counts as no request: in JackWhenAlsaFailsToOpen the sequencer is tried first,
// fails, and JACK follows, so both are in asked. An explicit request for JACK has no fallback: in
// JackAskedButNotRunning nothing is asked, although the sequencer is available. A service that is
// not available is never asked to create a driver.
INSTANTIATE_TEST_SUITE_P(Cases, MidiApiChoice, ::testing::Values(
    ApiCase{.label = "AlsaByDefault", .requested = nullptr, .alsaAvailable = true, .alsaCreates = true,
            .jackAvailable = true, .jackCreates = true, .asked = {kAlsaSequencer}, .port = "alsa port"},
    ApiCase{.label = "JackWithoutTheSequencer", .requested = nullptr, .alsaAvailable = false,
            .alsaCreates = false, .jackAvailable = true, .jackCreates = true, .asked = {kJack}, .port = "jack port"},
    ApiCase{.label = "JackWhenAlsaFailsToOpen", .requested = "", .alsaAvailable = true, .alsaCreates = false,
            .jackAvailable = true, .jackCreates = true, .asked = {kAlsaSequencer, kJack}, .port = "jack port"},
    ApiCase{.label = "JackWhenAsked", .requested = "jack", .alsaAvailable = true, .alsaCreates = true,
            .jackAvailable = true, .jackCreates = true, .asked = {kJack}, .port = "jack port"},
    ApiCase{.label = "OtherValuesKeepTheDefault", .requested = "alsa", .alsaAvailable = true,
            .alsaCreates = true, .jackAvailable = true, .jackCreates = true, .asked = {kAlsaSequencer},
            .port = "alsa port"},
    ApiCase{.label = "NoServerNoPorts", .requested = nullptr, .alsaAvailable = false, .alsaCreates = false,
            .jackAvailable = false, .jackCreates = false, .asked = {}, .port = nullptr},
    ApiCase{.label = "JackAskedButNotRunning", .requested = "jack", .alsaAvailable = true, .alsaCreates = true,
            .jackAvailable = false, .jackCreates = false, .asked = {}, .port = nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Without any usable service the component still gives a driver: it lists and opens nothing.
TEST(MidiApiChoiceNone, DriversStandInThatOpenNothing) {
    // With every flag left false neither service is usable, so the result does not depend on
    // MORVADEL_MIDI_API.
    FakeBackend backend;
    testing::ManualClock clock;
    TMidiInput input(CreateMidiInDriver(backend), clock);
    TMidiOutput output(CreateMidiOutDriver(backend));
    EXPECT_EQ(input.NumDevs() + output.NumDevs(), 0);
    input.OpenDevice();
    output.OpenDevice();
    EXPECT_FALSE(input.IsOpen() || output.IsOpen());
}

} // namespace
} // namespace morvadel
