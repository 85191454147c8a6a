/*
 * Builds test dumps with predictable contents and plays the FZ's side of a transfer against the
 * engine. Messages the program sends arrive in OnProgramMessage, which first records them for the
 * tests and then passes them to an fzsim session; the session's answers return through Answer and
 * Deliver to the program's MIDI input. A transfer request starts a new session with the memory and
 * faults the test has set, so those must be set before the request goes out. EngineTest collects
 * the engine's results and drives the shared manual clock.
 */
#include "TransferHarness.h"

#include <algorithm>

namespace morvadel::testing {

namespace {
// The term i * 7 alone repeats every 256 bytes, so blocks four apart would be equal and a swapped
// block could go unnoticed. The slow term i / 251 breaks that: with seed 0, byte 0 is 0 and byte
// 256 is 1.
void Pattern(Bytes& data, int seed) {
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + static_cast<std::size_t>(seed) * 13) & 0xFF);
}

// Pads with spaces up to the fixed length and cuts longer names; no terminator is written. The
// data must already be large enough.
void PutName(Bytes& data, std::size_t offset, const std::string& name) {
    for (std::size_t i = 0; i < kDumpNameLength; ++i)
        data[offset + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : ' ';
}
} // namespace

FzDump MakeVoice(const std::string& name, std::uint16_t waveSize, int seed) {
    FzDump dump;
    dump.type = kDumpVoice;
    dump.voiceCount = 1;
    dump.waveSize = waveSize;
    dump.data.resize(static_cast<std::size_t>(DumpSizeK(kDumpVoice, 0, 1, waveSize)) * kKilobyte);
    // The pattern fills the whole dump, so it has to come before the name and the single bytes set
    // below.
    Pattern(dump.data, seed);
    dump.data[177] = 1;   // sampling-rate code
    PutName(dump.data, kVoiceNameOffset, name);
    dump.data[190] = 0;
    dump.data[191] = 0;
    return dump;
}

FzDump MakeDump(std::uint8_t type, std::uint8_t bankCount, std::uint8_t voiceCount,
                std::uint16_t waveSize, const std::string& bankName, int seed) {
    FzDump dump;
    dump.type = type;
    dump.bankCount = bankCount;
    dump.voiceCount = voiceCount;
    dump.waveSize = waveSize;
    dump.data.resize(static_cast<std::size_t>(DumpSizeK(type, bankCount, voiceCount, waveSize)) *
                     kKilobyte);
    Pattern(dump.data, seed);
    // Only a bank gets a name here; the other types keep the pattern in that place.
    if (type == kDumpBank) PutName(dump.data, kBankNameOffset, bankName);
    return dump;
}

// The file is as long as the dump: the header is written over bytes inside the data, not put in
// front of it. The same bytes therefore serve as file contents and as the data expected at the FZ.
Bytes ExpectedFile(const FzDump& dump) {
    Bytes file = dump.data;
    DumpFileHeader header;
    header.dumpType = dump.type;
    header.bankCount = dump.bankCount;
    header.voiceCount = dump.voiceCount;
    header.dumpSize =
        static_cast<std::int16_t>(DumpSizeK(dump.type, dump.bankCount, dump.voiceCount, dump.waveSize));
    header.waveSize = dump.waveSize;
    PutFileHeader(file, header);
    return file;
}

ScriptedFz::ScriptedFz(ManualClock& clock, FakeMidiIn& in, FakeMidiOut& out)
    : clock_(clock), in_(in) {
    // The handler holds a pointer to this object, which must therefore stay in place for as long
    // as the output can send.
    out.onSend = [this](const Bytes& message) { OnProgramMessage(message); };
}

// Puts the fault settings back to none and forgets what was recorded. The dumps in memory stay, so
// a test can repeat a transfer with the same contents.
void ScriptedFz::Reset() {
    badChecksumAt = errorAt = endAfter = silentAfter = failOnRequest = delayMs = 0;
    faultCopies = 1;
    silent = ackRequest = false;
    stopAckingAfter = -1;
    requests.clear();
    requestTimes.clear();
    receivedHeader.reset();
    headerTime = -1;
    receivedData.clear();
    receivedBlocks = 0;
    receivedEnd = false;
    errorsFromProgram = acksFromProgram = 0;
    session_.reset();
}

// Ignores silent and delayMs, which lets tests inject messages at a chosen moment. Without a
// receiver on the input the message is dropped.
void ScriptedFz::Deliver(const Bytes& message) {
    if (in_.receive) in_.receive(message.data(), message.size());
}

void ScriptedFz::Answer(const Bytes& message) {
    if (silent) return;
    // The message is copied into the task because the caller's reference is gone when the delay
    // ends. Silence is checked now, so an answer already posted is still delivered.
    if (delayMs > 0)
        clock_.PostDelayed(delayMs, [this, message] { Deliver(message); });
    else
        Deliver(message);
}

namespace {

fzsim::Dump ModelDump(const FzDump& dump) {
    fzsim::Dump model;
    model.dumpType = dump.type;
    model.bankCount = dump.bankCount;
    model.voiceCount = dump.voiceCount;
    model.waveSize = dump.waveSize;
    model.data = dump.data;
    return model;
}

} // namespace

void ScriptedFz::StartExchange(const TransferRequest& request) {
    // The FZ's memory as the model holds it: the current voice and bank in slots of
    // their own, so that a test can give both a numbered and a current one.
    model_ = fzsim::FzMemory{};
    model_.currentVoice = fzsim::kVoiceSlots - 1;
    model_.currentBank = fzsim::kBankSlots - 1;
    for (const auto& [key, dump] : memory) {
        const auto [type, number] = key;
        const int voice = number == kNoNumber ? model_.currentVoice : number;
        const int bank = number == kNoNumber ? model_.currentBank : number;
        if (type == kDumpFull) model_.full = ModelDump(dump);
        if (type == kDumpEffect) model_.effect = ModelDump(dump);
        // Dumps with a number outside the model's slots are left out.
        if (type == kDumpVoice && voice >= 0 && voice < fzsim::kVoiceSlots)
            model_.voices[static_cast<std::size_t>(voice)] = ModelDump(dump);
        if (type == kDumpBank && bank >= 0 && bank < fzsim::kBankSlots)
            model_.banks[static_cast<std::size_t>(bank)] = ModelDump(dump);
    }
    fzsim::Faults faults;
    faults.ackRequest = ackRequest;
    // The current request is already in the list, so failOnRequest = 2 leaves the first exchange
    // without these faults and applies them from the second on. Zero applies them to each
    // exchange.
    if (failOnRequest == 0 || static_cast<int>(requests.size()) >= failOnRequest) {
        const bool fzSends = request.direction == kDirectionFromFz;
        // One entry per faulty copy: faultCopies = 2 refuses a block twice. Zero still makes one
        // entry, marked to hit every try.
        for (int copy = 0; copy < std::max(faultCopies, 1); ++copy) {
            if (badChecksumAt > 0)
                faults.badChecksum.push_back({.block = badChecksumAt, .everyTry = faultCopies == 0});
            if (errorAt > 0) faults.errorAt.push_back({.block = errorAt, .everyTry = faultCopies == 0});
        }
        // The fault is tied to the block after the last good one: endAfter = 3 gives block 4.
        if (endAfter > 0) faults.endAt.push_back({.block = endAfter + 1});
        if (fzSends && silentAfter > 0) faults.silentAfter.push_back({.block = silentAfter});
        if (!fzSends && stopAckingAfter > 0) faults.silentAfter.push_back({.block = stopAckingAfter});
    }
    session_ = std::make_unique<fzsim::FzSession>(model_, faults);
}

void ScriptedFz::OnProgramMessage(const Bytes& message) {
    // A failed ASSERT leaves only this function: the test is marked as failed and the message gets
    // no answer.
    ASSERT_TRUE(IsFzMessage(message));
    // What the FZ saw, for the tests to check.
    switch (FzCommand(message)) {
    case kCmdTransferRequest: {
        auto request = ParseTransferRequest(message);
        ASSERT_TRUE(request);
        requests.push_back(*request);
        requestTimes.push_back(clock_.Now());
        StartExchange(*request);
        break;
    }
    case kCmdDumpHeader:
        receivedHeader = ParseDumpHeader(message);
        headerTime = clock_.Now();
        break;
    case kCmdDataBlock: {
        auto block = DecodeDataBlock(message);
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->checksumGood);
        // Resent blocks are appended again, so after a refusal the data holds each copy.
        receivedData.insert(receivedData.end(), block->data.begin(), block->data.end());
        ++receivedBlocks;
        break;
    }
    case kCmdAcknowledge: ++acksFromProgram; break;
    case kCmdEnd: receivedEnd = true; break;
    case kCmdError: ++errorsFromProgram; break;
    default: break;
    }
    // What it answers: fzsim's model of the FZ.
    if (!session_) session_ = std::make_unique<fzsim::FzSession>(model_, fzsim::Faults{});
    // Recording is done before this point. Without a delay the program's receive handler runs
    // inside its own send call.
    for (const Bytes& answer : session_->OnMessage(message)) Answer(answer);
}

EngineTest::EngineTest() {
    engine.SetTempDirectory([this] { return tempFolder.Path().string() + "/"; });
    // Both lists grow together, so the same index in finished and results means the same transfer.
    engine.OnFinished = [this](const TransferResult& result) {
        finished.push_back(result.success);
        results.push_back(result);
    };
    engine.OnFilesChanged = [this] { ++refreshes; };
}

// Runs what is due now, then goes from one timer to the next until none is left. The limit stops
// work that keeps posting itself.
void EngineTest::RunToEnd(std::int64_t limitMs) {
    std::int64_t limit = clock.Now() + limitMs;
    clock.RunPending();
    while (clock.Now() < limit && clock.RunNext()) {
    }
}

ReceiveChoices EngineTest::Receive(std::uint8_t type, int from, int to) const {
    ReceiveChoices choices;
    choices.dumpType = type;
    choices.multiple = from > 0;
    choices.from = from;
    // Without an upper number the range is a single item: from 3 alone means 3 to 3.
    choices.to = to > 0 ? to : from;
    choices.channel = 0;
    choices.inDevice = "FZ In";
    choices.outDevice = "FZ Out";
    choices.directory = directory;
    return choices;
}

// Number 0 means the current voice or bank. The file is left for the caller to fill in.
SendChoices EngineTest::SendTo(int number, bool merge) const {
    SendChoices choices;
    choices.current = number == 0;
    choices.sendTo = number;
    choices.merge = merge;
    choices.inDevice = "FZ In";
    choices.outDevice = "FZ Out";
    return choices;
}

// Covers everything sent since the test last cleared out->sent, so several sends add up.
std::vector<Bytes> EngineTest::Sent(std::uint8_t command) const {
    std::vector<Bytes> result;
    for (const Bytes& m : out->sent)
        if (FzCommand(m) == command) result.push_back(m);
    return result;
}

} // namespace morvadel::testing
