#pragma once
// The engine on a manual clock, a recording host and fake MIDI drivers, with fzsim's
// FZ model on the far side answering the engine's messages the way the instrument does.

#include "platform/Midi.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingHost.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tools/fzsim/FzSession.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"
#include "transfer/TransferEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvadel::testing {

namespace fs = std::filesystem;

class FakeMidiIn : public MidiInDriver {
public:
    std::vector<std::string> PortNames() override { return names; }
    bool Open(int, Receive r) override {
        if (gone) return false;
        receive = std::move(r);
        open = true;
        return true;
    }
    void Close() override {
        open = false;
        receive = nullptr;
    }
    std::vector<std::string> names{"FZ In", "Other In"};
    Receive receive;
    bool open = false;
    bool gone = false;   // the device is still listed but cannot be opened (unplugged)
};

class FakeMidiOut : public MidiOutDriver {
public:
    std::vector<std::string> PortNames() override { return names; }
    bool Open(int) override { return open = !gone; }
    void Close() override { open = false; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        Bytes message(data, data + size);
        sent.push_back(message);
        if (onSend) onSend(message);
        return true;
    }
    std::vector<std::string> names{"FZ Out", "Other Out"};
    std::vector<Bytes> sent;
    std::function<void(const Bytes&)> onSend;
    bool open = false;
    bool gone = false;
};

//! One dump held by the scripted FZ: its header fields and its K x 1024 data bytes.
struct FzDump {
    std::uint8_t type = kDumpVoice;
    std::uint8_t bankCount = 0;
    std::uint8_t voiceCount = 1;
    std::uint16_t waveSize = 1;
    Bytes data;
};

//! A voice dump of W kilobytes with the name at 178..189 and a pattern elsewhere.
FzDump MakeVoice(const std::string& name, std::uint16_t waveSize, int seed = 0);
//! A bank, full or effect dump with a pattern; a bank's name goes at 642..653.
FzDump MakeDump(std::uint8_t type, std::uint8_t bankCount, std::uint8_t voiceCount,
                std::uint16_t waveSize, const std::string& bankName = "", int seed = 0);
//! The bytes a received dump file holds: the data with the file header at 999..1015.
Bytes ExpectedFile(const FzDump& dump);

//! The far side: fzsim's model of the FZ (its FzSession) answers the program from the
//! dumps in memory, with these switches as its faults, and keeps what it saw.
class ScriptedFz {
public:
    ScriptedFz(ManualClock& clock, FakeMidiIn& in, FakeMidiOut& out);

    //! Dumps by (type, request number byte); a missing one is sent as an empty header.
    std::map<std::pair<int, int>, FzDump> memory;

    // Faults, counted in data blocks of the dump in progress (1-based); each transfer
    // request starts an exchange with the switches as they are then.
    int badChecksumAt = 0;     // this block carries a wrong checksum
    int errorAt = 0;           // an error instead of this block (or of its acknowledge)
    int faultCopies = 1;       // copies of that block the checksum or error spoils (0: every one)
    int endAfter = 0;          // end after this many blocks, too early
    int silentAfter = 0;       // sending: no answer after this many blocks
    int failOnRequest = 0;     // these faults apply from this request on (1-based), 0: all
    bool silent = false;       // never answers anything
    bool ackRequest = false;   // acknowledges a request before its dump header
    int delayMs = 0;           // every answer goes out this much later
    int stopAckingAfter = -1;  // receiving a send: no acknowledge after this many blocks (1 or more)

    // What the FZ saw.
    std::vector<TransferRequest> requests;
    std::vector<std::int64_t> requestTimes;
    std::optional<DumpHeader> receivedHeader;
    std::int64_t headerTime = -1;
    Bytes receivedData;
    int receivedBlocks = 0;
    bool receivedEnd = false;
    int errorsFromProgram = 0;
    int acksFromProgram = 0;

    //! Forgets the faults and what it saw; keeps its memory.
    void Reset();
    //! Sends a message to the program now.
    void Deliver(const Bytes& message);

private:
    void OnProgramMessage(const Bytes& message);
    void StartExchange(const TransferRequest& request);
    void Answer(const Bytes& message);

    ManualClock& clock_;
    FakeMidiIn& in_;
    fzsim::FzMemory model_;
    std::unique_ptr<fzsim::FzSession> session_;
};

//! Each test's own folder (tests/support's TempFolder), whose paths are strings.
class TestFolder {
public:
    const fs::path& Path() const { return folder_.Path(); }
    std::string operator/(const std::string& name) const { return (folder_.Path() / name).string(); }

private:
    TempFolder folder_{"transfer"};
};

inline Bytes ReadFile(const std::string& path) { return ReadBytes(path); }
inline void WriteFile(const std::string& path, const Bytes& bytes) { WriteBytes(path, bytes); }

class EngineTest : public ::testing::Test {
protected:
    EngineTest();

    //! Runs what is due now, then moves time on by ms.
    void Run(std::int64_t ms = 0) {
        clock.RunPending();
        if (ms > 0) clock.Advance(ms);
    }
    //! Runs until nothing is scheduled any more (bounded).
    void RunToEnd(std::int64_t limitMs = 600000);
    ReceiveChoices Receive(std::uint8_t type, int from = 0, int to = 0) const;
    SendChoices SendTo(int number = 0, bool merge = false) const;
    bool PortsClosed() const { return !in->open && !out->open; }
    //! Messages the program sent with this command byte.
    std::vector<Bytes> Sent(std::uint8_t command) const;

    ManualClock clock;
    RecordingHost host;
    TestFolder folder;
    TestFolder tempFolder;
    std::unique_ptr<FakeMidiIn> inOwned = std::make_unique<FakeMidiIn>();
    std::unique_ptr<FakeMidiOut> outOwned = std::make_unique<FakeMidiOut>();
    FakeMidiIn* in = inOwned.get();
    FakeMidiOut* out = outOwned.get();
    TMidiInput midiIn{std::move(inOwned), clock};
    TMidiOutput midiOut{std::move(outOwned)};
    TransferEngine engine{host, clock, midiIn, midiOut};
    ScriptedFz fz{clock, *in, *out};
    std::vector<bool> finished;
    std::vector<TransferResult> results;   // what OnFinished reported, in order
    int refreshes = 0;                     // OnFilesChanged calls
    std::string directory = folder.Path().string();   // where Receive() receives into
};

} // namespace morvadel::testing
