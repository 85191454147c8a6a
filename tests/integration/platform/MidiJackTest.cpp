// The MIDI components over a real JACK server (scripts/test-services), talking to a
// peer client that stands where the FZ would be: its virtual input echoes every message
// to its virtual output.

#include "platform/Midi.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace morvadel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

#define REQUIRE_JACK()                                                             \
    do {                                                                           \
        if (!Set("MORVADEL_TEST_JACK")) {                                          \
            if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")     \
                FAIL() << "CI needs the JACK server of scripts/test-services";     \
            GTEST_SKIP() << "no JACK server (run through scripts/test-services)";  \
        }                                                                          \
    } while (0)

// A client name of its own for every test and process.
std::string ClientName(const std::string& role) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return "mvp" + std::to_string(::getpid()) + test->name() + role;
}

// Runs the Qt event loop until done() or the timeout; false on timeout.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

Bytes Sysex(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((seed + i * 7) & 0x7F);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// The instrument's side: "<name>:in" echoes to "<name>:out" when echo is on.
class Peer {
public:
    explicit Peer(const std::string& name, bool echo) : name_(name), echo_(echo) {
        in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name);
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, name + "o");
        in_->ignoreTypes(false, true, true);
        in_->setCallback(&Peer::OnMessage, this);
        in_->openVirtualPort("in");
        out_->openVirtualPort("out");
    }
    ~Peer() {
        in_->closePort();
        out_->closePort();
        std::this_thread::sleep_for(20ms);  // RtMidi's JACK output must not die right after closing
    }
    std::string InPort() const { return name_ + ":in"; }
    std::string OutPort() const { return name_ + "o:out"; }
    void Send(const Bytes& bytes) { out_->sendMessage(bytes.data(), bytes.size()); }

private:
    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        auto& peer = *static_cast<Peer*>(self);
        if (peer.echo_ && message) peer.out_->sendMessage(message);
    }
    std::string name_;
    bool echo_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
};

// JACK drops the MIDI of a cycle that overruns, and a loaded machine has such cycles;
// a message that must arrive is therefore sent again until it does, as the FZ's
// handshake would. Integrity and order are checked on everything that arrives.
bool SendUntil(const std::function<void()>& send, const std::function<bool()>& arrived,
               int attempts = 20) {
    for (int i = 0; i < attempts; ++i) {
        send();
        if (WaitUntil(arrived, 500ms)) return true;
    }
    return false;
}

// A message of a stream, tagged with its round and index in bytes 1 to 3.
Bytes Tagged(std::size_t size, int round, int index) {
    Bytes bytes = Sysex(size, static_cast<std::uint8_t>(round * 31 + index));
    bytes[1] = static_cast<std::uint8_t>(round);
    bytes[2] = static_cast<std::uint8_t>(index & 0x7F);
    bytes[3] = static_cast<std::uint8_t>(index >> 7);
    return bytes;
}
int IndexOf(const Bytes& bytes) { return bytes[2] | bytes[3] << 7; }

class MidiOverJack : public ::testing::Test {
protected:
    // Opens the components on the peer's ports by their exact names.
    void OpenOn(bool echo, int capacity = 1024) {
        peer_ = std::make_unique<Peer>(ClientName("fz"), echo);
        input_ = std::make_unique<TMidiInput>(CreateMidiInDriver(RtMidiBackend(), ClientName("i")), loop_);
        output_ = std::make_unique<TMidiOutput>(CreateMidiOutDriver(RtMidiBackend(), ClientName("o")));
        input_->Capacity = capacity;
        ASSERT_TRUE(input_->SetProductName(peer_->OutPort())) << input_->NumDevs() << " inputs";
        ASSERT_TRUE(output_->SetProductName(peer_->InPort())) << output_->NumDevs() << " outputs";
        input_->OpenDevice();
        output_->OpenDevice();
        ASSERT_TRUE(input_->IsOpen());
        ASSERT_TRUE(output_->IsOpen());
        input_->StartInput();
    }
    // Ports close before any client goes: a client leaving with live connections
    // stalls the whole graph.
    void TearDown() override {
        if (input_) input_->CloseDevice();
        if (output_) output_->CloseDevice();
        input_.reset();
        output_.reset();
        peer_.reset();
    }
    std::vector<Bytes> Drain() {
        std::vector<Bytes> all;
        while (auto event = input_->TakeEvent()) all.push_back(std::move(event->SysexData));
        return all;
    }

    QtEventLoop loop_;
    std::unique_ptr<Peer> peer_;
    std::unique_ptr<TMidiInput> input_;
    std::unique_ptr<TMidiOutput> output_;
};

// Streams of 136- and 7-byte messages sent back to back: whatever arrives is intact and
// in order, and a whole stream arrives.
TEST_F(MidiOverJack, DumpSizedMessagesCrossIntactAndInOrder) {
    REQUIRE_JACK();
    ASSERT_NO_FATAL_FAILURE(OpenOn(true));
    std::vector<Bytes> received;
    int notifications = 0;
    input_->OnMidiInput = [&] {
        ++notifications;
        for (auto& bytes : Drain()) received.push_back(std::move(bytes));
    };

    constexpr int kStream = 40;
    bool whole = false;
    for (int round = 1; round <= 10 && !whole; ++round) {
        std::vector<Bytes> sent;
        for (int i = 0; i < kStream; ++i) sent.push_back(Tagged(i % 2 ? 7 : 136, round, i));
        received.clear();
        for (const Bytes& bytes : sent) ASSERT_TRUE(output_->SendLongMessage(bytes));
        WaitUntil([&] { return received.size() >= sent.size(); }, 2s);

        int last = -1;
        for (const Bytes& bytes : received) {
            ASSERT_GE(bytes.size(), 7u);
            if (bytes[1] != round) continue;  // late from an earlier round
            int index = IndexOf(bytes);
            ASSERT_GT(index, last) << "out of order or repeated in round " << round;
            ASSERT_LT(index, kStream);
            ASSERT_EQ(bytes, sent[static_cast<std::size_t>(index)]) << "damaged";
            last = index;
        }
        whole = received == sent;
        if (!whole) std::printf("round %d: %zu of %d arrived\n", round, received.size(), kStream);
    }
    EXPECT_TRUE(whole) << "no stream of " << kStream << " arrived whole in 10 rounds";
    EXPECT_EQ(input_->DroppedCount(), 0u);
    EXPECT_GE(notifications, 1);
}

// 300 messages while the main thread does not drain a queue of 16: the queue keeps the
// first 16 that arrived, intact and in order, and counts every later one as dropped.
TEST_F(MidiOverJack, BurstPastCapacityIsCountedAndTheRestIsIntact) {
    REQUIRE_JACK();
    ASSERT_NO_FATAL_FAILURE(OpenOn(false, 16));
    int notifications = 0;
    input_->OnMidiInput = [&] { ++notifications; };

    constexpr int kBurst = 300;
    std::vector<Bytes> sent;
    for (int i = 0; i < kBurst; ++i) {
        sent.push_back(Tagged(136, 1, i));
        peer_->Send(sent.back());
        if (i % 8 == 7) std::this_thread::sleep_for(1ms);  // within RtMidi's output buffer
    }
    // Settled: nothing more has arrived for a while.
    std::uint64_t seen = 0;
    auto quietSince = std::chrono::steady_clock::now();
    WaitUntil([&] {
        std::uint64_t now = static_cast<std::uint64_t>(input_->PendingEventCount()) + input_->DroppedCount();
        if (now != seen) {
            seen = now;
            quietSince = std::chrono::steady_clock::now();
        }
        return seen >= kBurst ||
               (seen >= 16 && std::chrono::steady_clock::now() - quietSince > 1s);
    }, 10s);

    ASSERT_EQ(input_->PendingEventCount(), 16);
    EXPECT_GT(input_->DroppedCount(), 0u);
    EXPECT_LE(input_->DroppedCount(), static_cast<std::uint64_t>(kBurst - 16));
    EXPECT_GE(notifications, 1);
    int last = -1;
    for (const Bytes& bytes : Drain()) {
        ASSERT_EQ(bytes.size(), 136u);
        int index = IndexOf(bytes);
        ASSERT_GT(index, last);
        ASSERT_EQ(bytes, sent[static_cast<std::size_t>(index)]);
        last = index;
    }

    Bytes after = Tagged(7, 2, 0);
    ASSERT_TRUE(SendUntil([&] { peer_->Send(after); },
                          [&] { return input_->PendingEventCount() > 0; }))
        << "room again once drained";
    EXPECT_EQ(Drain().front(), after);
}

TEST_F(MidiOverJack, LargestMessageCrossesAndALargerOneIsRefused) {
    REQUIRE_JACK();
    ASSERT_NO_FATAL_FAILURE(OpenOn(true));
    EXPECT_EQ(input_->ProductName(), peer_->OutPort());
    EXPECT_EQ(output_->ProductName(), peer_->InPort());
    // RtMidi's JACK output drops anything longer without a word.
    EXPECT_FALSE(output_->SendLongMessage(Sysex(16380, 3)));
    Bytes largest = Sysex(16379, 3);
    ASSERT_TRUE(SendUntil([&] { EXPECT_TRUE(output_->SendLongMessage(largest)); },
                          [&] { return input_->PendingEventCount() > 0; }));
    for (const Bytes& bytes : Drain()) EXPECT_EQ(bytes, largest);
}

// Busy threads while it lives, as a loaded machine has them.
class Load {
public:
    explicit Load(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                unsigned long n = 0;
                while (!stop_.load(std::memory_order_relaxed)) n = n * 31 + 7;
                sink_ += n;
            });
    }
    ~Load() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> sink_{0};
    std::vector<std::thread> threads_;
};

// The peer's input: which tagged messages arrived.
class Tally {
public:
    explicit Tally(const std::string& name) {
        in_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, name);
        in_->ignoreTypes(false, true, true);
        in_->setCallback(&Tally::OnMessage, this);
        in_->openVirtualPort("in");
    }
    ~Tally() { in_->closePort(); }
    bool Arrived(int index) {
        std::lock_guard lock(mutex_);
        return std::find(indices_.begin(), indices_.end(), index) != indices_.end();
    }

private:
    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        auto& tally = *static_cast<Tally*>(self);
        if (!message || message->size() < 4) return;
        std::lock_guard lock(tally.mutex_);
        tally.indices_.push_back(IndexOf(*message));
    }
    std::unique_ptr<RtMidiIn> in_;
    std::mutex mutex_;
    std::vector<int> indices_;
};

// Counts the cycles JACK's server reports as missed (xruns): the MIDI of such a cycle is
// dropped for every client, whatever its connections.
class XrunCounter {
public:
    XrunCounter() {
        jack_status_t status{};
        client_ = jack_client_open(ClientName("x").c_str(), JackNoStartServer, &status);
        if (!client_) return;
        jack_set_xrun_callback(client_, &XrunCounter::OnXrun, this);
        jack_activate(client_);
    }
    ~XrunCounter() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    bool Running() const { return client_ != nullptr; }
    int Count() const { return count_.load(); }

private:
    static int OnXrun(void* self) {
        ++static_cast<XrunCounter*>(self)->count_;
        return 0;
    }
    jack_client_t* client_ = nullptr;
    std::atomic<int> count_{0};
};

// A message sent the moment the port has opened arrives: the driver holds it back until
// JACK runs the new connection (without that, 14 of 200 were lost on a loaded machine).
// The port is opened afresh each round, as each transfer does, beside busy threads. A
// round with a missed cycle says nothing about the new connection and does not count.
TEST(MidiFreshConnection, FirstMessageArrives) {
    REQUIRE_JACK();
    constexpr int kRounds = 200;
    const std::string name = ClientName("fz");
    Tally peer(name);
    XrunCounter xruns;
    ASSERT_TRUE(xruns.Running());
    TMidiOutput output(CreateMidiOutDriver(RtMidiBackend(), ClientName("o")));
    ASSERT_TRUE(output.SetProductName(name + ":in"));

    int lost = 0, missed = 0, lostThere = 0;
    {
        Load load(std::max(1u, std::thread::hardware_concurrency() / 4));
        for (int round = 1; round <= kRounds; ++round) {
            const int before = xruns.Count();
            output.OpenDevice();
            ASSERT_TRUE(output.IsOpen());
            ASSERT_TRUE(output.SendLongMessage(Tagged(7, 1, round)));
            auto until = std::chrono::steady_clock::now() + 500ms;
            while (!peer.Arrived(round) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            output.CloseDevice();
            const bool arrived = peer.Arrived(round);
            if (xruns.Count() == before) {
                lost += !arrived;
            } else {
                ++missed;
                lostThere += !arrived;
            }
        }
    }
    std::printf("%d rounds: %d first messages lost, %d rounds with a missed cycle (%d lost there)\n",
                kRounds, lost, missed, lostThere);
    if (missed > kRounds / 2) GTEST_SKIP() << "too busy a machine to tell: " << missed << " rounds missed a cycle";
    EXPECT_EQ(lost, 0);
}

// A port that disappears between listing and opening is not swapped for its neighbour.
TEST_F(MidiOverJack, OpensTheListedPortOrNothing) {
    REQUIRE_JACK();
    auto first = std::make_unique<Peer>(ClientName("a"), false);
    peer_ = std::make_unique<Peer>(ClientName("b"), false);
    input_ = std::make_unique<TMidiInput>(CreateMidiInDriver(RtMidiBackend(), ClientName("i")), loop_);
    ASSERT_TRUE(input_->SetProductName(first->OutPort()));
    first.reset();
    input_->OpenDevice();
    EXPECT_FALSE(input_->IsOpen());
    ASSERT_TRUE(input_->SetProductName(peer_->OutPort()));
    input_->OpenDevice();
    ASSERT_TRUE(input_->IsOpen());
    input_->StartInput();
    EXPECT_TRUE(SendUntil([&] { peer_->Send(Sysex(7, 1)); },
                          [&] { return input_->PendingEventCount() > 0; }));
}

// JACK announces ports that come and go: the watch calls on the loop's thread, and the
// lists read then have the new ports, and no longer the ports that went. The lists come
// from the control client, named as RtMidi names them, before the drivers open a client.
TEST_F(MidiOverJack, PortsThatComeAndGoAreAnnounced) {
    REQUIRE_JACK();
    input_ = std::make_unique<TMidiInput>(CreateMidiInDriver(RtMidiBackend(), ClientName("i")), loop_);
    output_ = std::make_unique<TMidiOutput>(CreateMidiOutDriver(RtMidiBackend(), ClientName("o")));
    int changes = 0;
    const auto mainThread = std::this_thread::get_id();
    bool onMainThread = true;
    ASSERT_TRUE(input_->WatchPorts([&] {
        ++changes;
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    }, 20));
    auto listed = [&](const std::string& name, bool input) {
        input ? input_->RefreshDevices() : output_->RefreshDevices();
        return input ? input_->SetProductName(name) : output_->SetProductName(name);
    };
    auto peer = std::make_unique<Peer>(ClientName("fz"), false);
    const std::string in = peer->InPort(), out = peer->OutPort();
    EXPECT_TRUE(WaitUntil([&] { return changes > 0 && listed(out, true) && listed(in, false); }, 10s));
    EXPECT_FALSE(listed(in, true)) << "an input lists the ports that send";
    const int seen = changes;
    peer.reset();
    EXPECT_TRUE(WaitUntil([&] { return changes > seen && !listed(out, true) && !listed(in, false); }, 10s));
    EXPECT_TRUE(onMainThread);
}

// Without the ALSA sequencer the default choice falls back to JACK by itself.
TEST(MidiDefaultApi, FallsBackToJackWithoutTheAlsaSequencer) {
    REQUIRE_JACK();
    if (::access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has the ALSA sequencer";
    const char* api = std::getenv("MORVADEL_MIDI_API");
    std::string savedApi = api ? api : "";
    ::unsetenv("MORVADEL_MIDI_API");
    {
        Peer peer(ClientName("fz"), false);
        QtEventLoop loop;
        TMidiInput input(CreateMidiInDriver(RtMidiBackend(), ClientName("i")), loop);
        TMidiOutput output(CreateMidiOutDriver(RtMidiBackend(), ClientName("o")));
        EXPECT_TRUE(input.SetProductName(peer.OutPort()));
        EXPECT_TRUE(output.SetProductName(peer.InPort()));
    }
    if (api) ::setenv("MORVADEL_MIDI_API", savedApi.c_str(), 1);
}

// Without a server the drivers list nothing, open nothing, print nothing, and return
// at once (the machine has no ALSA sequencer either, or ALSA answers).
TEST(MidiWithoutServer, ListsNoPortsQuietly) {
    std::string server = "morvadel-none-" + std::to_string(::getpid());
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    };
    auto savedServer = saved("JACK_DEFAULT_SERVER"), savedApi = saved("MORVADEL_MIDI_API");
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    QtEventLoop loop;

    for (const char* api : {"jack", ""}) {
        ::setenv("MORVADEL_MIDI_API", api, 1);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        std::fflush(stderr);
        int savedErr = ::dup(2);
        ::dup2(pipeFds[1], 2);
        auto start = std::chrono::steady_clock::now();
        std::size_t inCount, outCount;
        bool opened;
        {
            TMidiInput input(CreateMidiInDriver(RtMidiBackend(), ClientName("i")), loop);
            TMidiOutput output(CreateMidiOutDriver(RtMidiBackend(), ClientName("o")));
            inCount = static_cast<std::size_t>(input.NumDevs());
            outCount = static_cast<std::size_t>(output.NumDevs());
            input.OpenDevice();
            output.OpenDevice();
            opened = input.IsOpen() || output.IsOpen();
        }
        auto took = std::chrono::steady_clock::now() - start;
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        ::close(pipeFds[1]);
        std::string printed;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
        ::close(pipeFds[0]);

        SCOPED_TRACE(std::string("MORVADEL_MIDI_API=") + api);
        if (::access("/dev/snd/seq", F_OK) != 0 || *api) {
            EXPECT_EQ(inCount, 0u);
            EXPECT_EQ(outCount, 0u);
            EXPECT_FALSE(opened);
        }
        EXPECT_EQ(printed, "");
        EXPECT_LT(took, 2s);
    }
    restore("JACK_DEFAULT_SERVER", savedServer);
    restore("MORVADEL_MIDI_API", savedApi);
}

} // namespace
} // namespace morvadel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
