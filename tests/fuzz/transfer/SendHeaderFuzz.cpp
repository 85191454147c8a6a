// A dump file's header as a send reads it, in files of the sizes the FZ's dumps have
// (sparse, up to beyond the largest dump). The input: the 16 header bytes at offset 1000,
// a flags byte (keep the input's magic, the extension), the file size (4 bytes), how many
// acknowledges the FZ gives and whether it then answers errors. Checks: no crash (the
// sanitizers); a refusal shows a message and opens no port; a send that starts announces
// exactly the file's header, sends the file's bytes block by block, never more blocks than
// the header's K, and ends with the ports closed.

#include "platform/Midi.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingHost.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"
#include "transfer/TransferEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace morvadel;

namespace {

class FuzzIn : public MidiInDriver {
public:
    std::vector<std::string> PortNames() override { return {"in"}; }
    bool Open(int, Receive r) override {
        receive = std::move(r);
        return open = true;
    }
    void Close() override {
        receive = nullptr;
        open = false;
    }
    Receive receive;
    bool open = false;
};

class FuzzOut : public MidiOutDriver {
public:
    std::vector<std::string> PortNames() override { return {"out"}; }
    bool Open(int) override { return open = true; }
    void Close() override { open = false; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        if (!open) std::abort();
        sent.emplace_back(data, data + size);
        return true;
    }
    std::vector<Bytes> sent;
    bool open = false;
};

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        char name[] = "/tmp/morvadel-fuzz-send-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return fs::path(name);
    }();
    return dir;
}

constexpr std::uint64_t kLargestFile = (static_cast<std::uint64_t>(fz::kMaxDumpSize) + 2) * kKilobyte;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16 + 1 + 4 + 2) return 0;
    std::uint8_t header[16];
    std::memcpy(header, data, 16);
    const std::uint8_t flags = data[16];
    if (!(flags & 0x01)) std::memcpy(header, "\x68\x90\x67\x1C", 4);
    std::uint32_t sizeBits = static_cast<std::uint32_t>(data[17] | data[18] << 8 | data[19] << 16 |
                                                        static_cast<std::uint32_t>(data[20]) << 24);
    // Mostly sizes that fit the header's K, so that the checks past the size are reached.
    std::uint64_t fileSize = sizeBits % (kLargestFile + 1);
    if (flags & 0x02) {
        std::int16_t k = static_cast<std::int16_t>(header[10] | header[11] << 8);
        if (k > 0) fileSize = static_cast<std::uint64_t>(k) * kKilobyte + (sizeBits & 0x3FF);
    }
    const int acknowledges = data[21] * 4;
    const bool errors = data[22] & 1;
    static const char* const kExtensions[] = {".fzv", ".fzb", ".fzf", ".fze", ".FZV", ".fz"};
    const fs::path path = WorkDir() / (std::string("dump") + kExtensions[(flags >> 2) % 6]);

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(WorkDir(), ec)) fs::remove(entry.path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(fileSize)) != 0) std::abort();
    if (fileSize > kFileHeaderOffset) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(16, fileSize - kFileHeaderOffset));
        if (::pwrite(fd, header, n, kFileHeaderOffset) != static_cast<ssize_t>(n)) std::abort();
    }
    ::close(fd);

    testing::ManualClock clock;
    testing::RecordingHost host;
    auto inOwned = std::make_unique<FuzzIn>();
    auto outOwned = std::make_unique<FuzzOut>();
    FuzzIn* fzIn = inOwned.get();
    FuzzOut* fzOut = outOwned.get();
    TMidiInput midiIn(std::move(inOwned), clock);
    TMidiOutput midiOut(std::move(outOwned));
    TransferEngine engine(host, clock, midiIn, midiOut);
    engine.SetTempDirectory([] { return WorkDir().string() + "/temp/"; });
    int finishes = 0;
    engine.OnFinished = [&](const TransferResult&) { ++finishes; };

    SendChoices choices;
    choices.file = path.string();
    choices.current = !(flags & 0x40);
    choices.sendTo = 1 + (flags >> 3 & 0x07);
    choices.merge = flags & 0x80;
    choices.inDevice = "in";
    choices.outDevice = "out";
    bool started = engine.SendButtClick(choices).started;
    if (!started) {
        if (fzIn->open || fzOut->open || host.messages.empty()) std::abort();
        return 0;
    }
    clock.Advance(kPortSettleMs + kHeaderPauseMs + 1);

    // The announcement: request, then the dump header with the file's own fields.
    if (fzOut->sent.size() != 2) std::abort();
    std::optional<DumpHeader> announced = ParseDumpHeader(fzOut->sent[1].data(), fzOut->sent[1].size());
    auto parsed = ParseFileHeader(header);
    if (!announced || !parsed || announced->dumpType != parsed->dumpType ||
        announced->bankCount != parsed->bankCount || announced->voiceCount != parsed->voiceCount ||
        announced->waveSize != parsed->waveSize)
        std::abort();
    const std::int64_t blocks = parsed->dumpSize > 0 ? std::int64_t{16} * parsed->dumpSize : 0;
    if (static_cast<std::uint64_t>(blocks) * kBlockDataSize > fileSize) std::abort();

    // The FZ takes some blocks; each one holds the file's bytes at its place.
    std::uint8_t file[kBlockDataSize];
    const Bytes ack = BuildAcknowledge(0), error = BuildError(0);
    std::int64_t dataBlocks = 0;
    for (int i = 0; i < acknowledges && engine.IsBusy(); ++i) {
        std::size_t before = fzOut->sent.size();
        fzIn->receive(ack.data(), ack.size());
        clock.RunPending();
        for (std::size_t m = before; m < fzOut->sent.size(); ++m) {
            const Bytes& message = fzOut->sent[m];
            if (FzCommand(message.data(), message.size()) != kCmdDataBlock) continue;
            auto block = DecodeDataBlock(message.data(), message.size());
            if (!block || !block->checksumGood || ++dataBlocks > blocks) std::abort();
            std::memset(file, 0, sizeof file);
            std::uint64_t at = static_cast<std::uint64_t>(dataBlocks - 1) * kBlockDataSize;
            if (at + kBlockDataSize > kFileHeaderOffset && at < kFileHeaderEnd) {
                for (std::size_t j = 0; j < kBlockDataSize; ++j)
                    if (at + j >= kFileHeaderOffset && at + j < kFileHeaderEnd && at + j < fileSize)
                        file[j] = header[at + j - kFileHeaderOffset];
            }
            if (std::memcmp(file, block->data.data(), kBlockDataSize) != 0) std::abort();
        }
    }
    if (errors)
        for (int i = 0; i < 3 && engine.IsBusy(); ++i) fzIn->receive(error.data(), error.size()), clock.RunPending();
    clock.Advance(kReplyTimeoutMs + 1);
    if (engine.IsBusy() || fzIn->open || fzOut->open || host.busy || finishes != 1) std::abort();
    return 0;
}
