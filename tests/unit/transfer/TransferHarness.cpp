#include "TransferHarness.h"

#include <atomic>
#include <unistd.h>

namespace morvadel::testing {

namespace {
void Pattern(Bytes& data, int seed) {
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + static_cast<std::size_t>(seed) * 13) & 0xFF);
}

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
    if (type == kDumpBank) PutName(dump.data, kBankNameOffset, bankName);
    return dump;
}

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
    out.onSend = [this](const Bytes& message) { OnProgramMessage(message); };
}

void ScriptedFz::Reset() {
    badChecksumAt = errorAt = endAfter = silentAfter = failOnRequest = delayMs = 0;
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
    current_ = nullptr;
    nextBlock_ = 0;
    loading_ = false;
}

void ScriptedFz::Deliver(const Bytes& message) {
    if (in_.receive) in_.receive(message.data(), message.size());
}

void ScriptedFz::Answer(const Bytes& message) {
    if (silent) return;
    if (delayMs > 0)
        clock_.PostDelayed(delayMs, [this, message] { Deliver(message); });
    else
        Deliver(message);
}

bool ScriptedFz::FaultsApply() const {
    return failOnRequest == 0 || static_cast<int>(requests.size()) >= failOnRequest;
}

void ScriptedFz::SendNextBlock() {
    int blocks = static_cast<int>(current_->data.size() / kBlockDataSize);
    int number = nextBlock_ + 1;
    bool faults = FaultsApply();
    if (faults && silentAfter > 0 && nextBlock_ >= silentAfter) return;
    if (faults && endAfter > 0 && nextBlock_ >= endAfter) {
        Answer(BuildEnd(channel_));
        current_ = nullptr;
        return;
    }
    if (nextBlock_ >= blocks) {
        Answer(BuildEnd(channel_));
        current_ = nullptr;
        return;
    }
    if (faults && errorAt == number) {
        Answer(BuildError(channel_));
        current_ = nullptr;
        return;
    }
    Bytes block = BuildDataBlock(channel_, current_->data.data() + nextBlock_ * kBlockDataSize);
    if (faults && badChecksumAt == number) block[134] ^= 0x01;
    ++nextBlock_;
    Answer(block);
}

void ScriptedFz::OnProgramMessage(const Bytes& message) {
    ASSERT_TRUE(IsFzMessage(message));
    channel_ = message[4] - 0x70;
    switch (FzCommand(message)) {
    case kCmdTransferRequest: {
        auto request = ParseTransferRequest(message);
        ASSERT_TRUE(request);
        requests.push_back(*request);
        requestTimes.push_back(clock_.Now());
        if (request->direction != kDirectionFromFz) {
            loading_ = true;
            return;   // the program's dump header follows
        }
        loading_ = false;
        if (ackRequest) Answer(BuildAcknowledge(channel_));
        int number = request->dumpType == kDumpVoice ? request->voice
                     : request->dumpType == kDumpBank ? request->bank
                                                       : kNoNumber;
        auto it = memory.find({request->dumpType, number});
        DumpHeader header;
        header.dumpType = request->dumpType;
        SetHeaderNumbers(header, static_cast<std::uint8_t>(number));
        if (it == memory.end()) {
            header.waveSize = 0;
            current_ = nullptr;
        } else {
            header.bankCount = it->second.bankCount;
            header.voiceCount = it->second.voiceCount;
            header.waveSize = it->second.waveSize;
            current_ = &it->second;
            nextBlock_ = 0;
        }
        Answer(BuildDumpHeader(channel_, header));
        break;
    }
    case kCmdDumpHeader:
        receivedHeader = ParseDumpHeader(message);
        headerTime = clock_.Now();
        if (loading_) Answer(BuildAcknowledge(channel_));
        break;
    case kCmdDataBlock: {
        auto block = DecodeDataBlock(message);
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->checksumGood);
        receivedData.insert(receivedData.end(), block->data.begin(), block->data.end());
        ++receivedBlocks;
        if (stopAckingAfter >= 0 && receivedBlocks >= stopAckingAfter) return;
        if (errorAt > 0 && receivedBlocks == errorAt) {
            Answer(BuildError(channel_));
            return;
        }
        Answer(BuildAcknowledge(channel_));
        break;
    }
    case kCmdAcknowledge:
        ++acksFromProgram;
        if (current_) SendNextBlock();
        break;
    case kCmdEnd:
        receivedEnd = true;
        current_ = nullptr;
        break;
    case kCmdError:
        ++errorsFromProgram;
        current_ = nullptr;
        break;
    default:
        break;
    }
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/') c = '_';
    path_ = fs::path(::testing::TempDir()) /
            ("morvadel-transfer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

EngineTest::EngineTest() {
    engine.SetTempDirectory([this] { return tempFolder.Path().string() + "/"; });
    engine.OnFinished = [this](const TransferResult& result) {
        finished.push_back(result.success);
        results.push_back(result);
    };
    engine.OnFilesChanged = [this] { ++refreshes; };
}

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
    choices.to = to > 0 ? to : from;
    choices.channel = 0;
    choices.inDevice = "FZ In";
    choices.outDevice = "FZ Out";
    choices.directory = directory;
    return choices;
}

SendChoices EngineTest::SendTo(int number, bool merge) const {
    SendChoices choices;
    choices.current = number == 0;
    choices.sendTo = number;
    choices.merge = merge;
    choices.inDevice = "FZ In";
    choices.outDevice = "FZ Out";
    return choices;
}

std::vector<Bytes> EngineTest::Sent(std::uint8_t command) const {
    std::vector<Bytes> result;
    for (const Bytes& m : out->sent)
        if (FzCommand(m) == command) result.push_back(m);
    return result;
}

} // namespace morvadel::testing
