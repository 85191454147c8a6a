// Feeds the transfer engine arbitrary message sequences from the FZ while it receives
// or sends. Checks: no crash or read past a message (the sanitizers), only whole FZ
// messages go out, and every ending leaves the ports closed and the window enabled.

#include "platform/Midi.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/RecordingHost.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"
#include "transfer/TransferEngine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvadel;

namespace {

// Plays the FZ's sending side: the engine's callback is kept while the port is open, and the main
// loop calls it to deliver messages. Close drops it, so a null receive means nobody is listening.
class FuzzIn : public MidiInDriver {
public:
    std::vector<std::string> PortNames() override { return {"in"}; }
    bool Open(int, Receive r) override {
        receive = std::move(r);
        open = true;
        return true;
    }
    void Close() override {
        receive = nullptr;
        open = false;
    }
    Receive receive;
    bool open = false;
};

// Judges what the engine sends at once. It aborts on a message to a closed port, on one that is
// not an FZ message ending in 0xF7 (the end byte of a MIDI system exclusive message), and on a
// length other than the four listed.
class FuzzOut : public MidiOutDriver {
public:
    std::vector<std::string> PortNames() override { return {"out"}; }
    bool Open(int) override { return open = true; }
    void Close() override { open = false; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        if (!open) std::abort();
        if (!IsFzMessage(data, size) || data[size - 1] != 0xF7) std::abort();
        if (size != kShortMessageLength && size != kTransferRequestLength &&
            size != kDumpHeaderLength && size != kDataBlockLength)
            std::abort();
        return true;
    }
    bool open = false;
};

//! Reads the fuzz input front to back; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    Bytes Take(std::size_t n) {
        // Clipped to what is left, so the result may be shorter than n; callers that need a fixed
        // size pad it themselves.
        n = std::min(n, size_ - std::min(pos_, size_));
        Bytes bytes(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("morvadel-engine-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d / "browse");
        fs::create_directories(d / "temp");
        return d;
    }();
    return dir;
}

void ClearDir(const fs::path& dir) {
    std::error_code ec;
    // Only the contents go: WorkDir makes the folders once per process, so they must stay for the
    // next input.
    for (const auto& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

//! A dump file for sending: a header from the input (K kept small) and some data.
Bytes MakeDumpFile(Input& in) {
    // One byte steers the file: bits 0 to 2 give the dump type, bit 3 a shortened file, bit 4 raw
    // bytes with no header put over them.
    std::uint8_t shape = in.Byte();
    DumpFileHeader header;
    header.dumpType = static_cast<std::uint8_t>(shape & 0x07);   // 4..7 are refused
    header.bankCount = in.Byte();
    header.voiceCount = in.Byte();
    // The signed remainder gives -3 to 3, so zero and negative sizes occur too; the file is then
    // sized as for 1.
    header.dumpSize = static_cast<std::int16_t>(static_cast<std::int8_t>(in.Byte()) % 4);
    header.waveSize = in.Byte();
    std::size_t size = kKilobyte * static_cast<std::size_t>(std::max<int>(header.dumpSize, 1));
    if (shape & 0x08) size -= in.Byte() * 4u;   // shorter than the header says, or than 1016
    Bytes file = in.Take(size);
    file.resize(size, 0x11);
    if (!(shape & 0x10) && size >= kFileHeaderEnd) PutFileHeader(file, header);
    return file;
}

//! One message from the FZ: raw bytes, or a well-formed message with fuzzed fields.
Bytes MakeMessage(Input& in) {
    std::uint8_t kind = in.Byte();
    // The high four bits give channel 0 to 15, which need not be the one the transfer was started
    // on.
    int channel = kind >> 4;
    switch (kind & 0x0F) {
    case 0: return BuildAcknowledge(channel);
    case 1: return BuildEnd(channel);
    case 2: return BuildError(channel);
    case 3: {
        DumpHeader header{in.Byte(), in.Byte(), in.Byte(), 0, 0x7F, 0x7F};
        header.waveSize = static_cast<std::uint16_t>(in.Byte() % 4);
        return BuildDumpHeader(channel, header);
    }
    case 4: {
        Bytes data = in.Take(kBlockDataSize);
        data.resize(kBlockDataSize, 0x20);
        Bytes block = BuildDataBlock(channel, data.data());
        if (in.Byte() == 0) block[134] ^= 0x01;
        return block;
    }
    case 5: {
        // An FZ frame with arbitrary content, cut anywhere.
        Bytes message = {0xF0, 0x44, 0x02, 0x00};
        Bytes rest = in.Take(in.Byte() % 160);
        message.insert(message.end(), rest.begin(), rest.end());
        return message;
    }
    default: {
        Bytes message = in.Take(in.Byte() % 24);
        if (!message.empty()) message[0] = 0xF0;
        return message;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const fs::path browse = WorkDir() / "browse";
    const fs::path temp = WorkDir() / "temp";
    ClearDir(browse);
    ClearDir(temp);

    testing::ManualClock clock;
    testing::RecordingHost host;
    auto inOwned = std::make_unique<FuzzIn>();
    auto outOwned = std::make_unique<FuzzOut>();
    // midiIn and midiOut take over the drivers; these plain pointers stay good because both
    // outlive the engine's block.
    FuzzIn* fzIn = inOwned.get();
    FuzzOut* fzOut = outOwned.get();
    TMidiInput midiIn(std::move(inOwned), clock);
    midiIn.Capacity = 64;
    TMidiOutput midiOut(std::move(outOwned));
    int finishes = 0;
    {
        TransferEngine engine(host, clock, midiIn, midiOut);
        engine.SetTempDirectory([&] { return temp.string() + "/"; });
        // By the time the engine reports an ending it must already have closed both ports, cleared
        // the host's busy state and stopped being busy itself.
        engine.OnFinished = [&](const TransferResult&) {
            ++finishes;
            if (fzIn->open || fzOut->open || host.busy || engine.IsBusy()) std::abort();
        };

        std::uint8_t mode = in.Byte();
        bool started = false;
        if (mode & 0x80) {
            Bytes file = MakeDumpFile(in);
            bool sample = mode & 0x40;
            fs::path path = browse / (sample ? "sound.wav" : "dump.fzv");
            WriteBytes(path, file);
            // The converter and the writer it returns each hold a copy of file, since the local
            // one ends with this branch while the engine lives on. Bit 0x20 of mode makes the
            // writer fail.
            engine.SetConverter([file, fail = (mode & 0x20) != 0](const std::string&) {
                return TransferEngine::VoiceWriter([file, fail](const std::string& target) {
                    if (fail) return false;
                    WriteBytes(target, file);
                    return true;
                });
            });
            SendChoices choices;
            choices.file = path.string();
            choices.current = mode & 0x10;
            choices.sendTo = 1 + (mode & 0x07);
            choices.merge = mode & 0x08;
            choices.channel = in.Byte() & 0x0F;
            choices.inDevice = "in";
            choices.outDevice = "out";
            started = engine.SendButtClick(choices).started;
        } else {
            ReceiveChoices choices;
            choices.dumpType = mode & 0x03;
            choices.multiple = mode & 0x04;
            // from is 1 to 4 and to lies 0 to 3 above it, so the range is never reversed. With
            // mode 0x5D, from is 1 + 3 = 4 and to is 4 + 2 = 6.
            choices.from = 1 + (mode >> 3 & 0x03);
            choices.to = choices.from + (mode >> 5 & 0x03);
            choices.channel = in.Byte() & 0x0F;
            choices.inDevice = "in";
            choices.outDevice = "out";
            choices.directory = browse.string();
            started = engine.RecButtClick(choices);
        }
        // A refused start must leave nothing open or busy. The loop below still runs then, but its
        // messages find no receiver.
        if (!started && (fzIn->open || fzOut->open || host.busy)) std::abort();

        while (!in.Empty()) {
            std::uint8_t op = in.Byte();
            // Of the 256 values, 176 deliver one message, 16 a burst, 48 run pending work and 16
            // move the clock by 0 to 15 * 400 = 6000.
            if (op < 0xB0) {
                Bytes message = MakeMessage(in);
                if (fzIn->receive && !message.empty()) fzIn->receive(message.data(), message.size());
            } else if (op < 0xC0) {
                // A burst of good blocks or acknowledges, so that whole dumps get through.
                int count = in.Byte();
                std::uint8_t fill = in.Byte();
                Bytes block(kBlockDataSize, fill);
                // receive is tested anew each round, since a message or the pending work may end
                // the transfer and close the port.
                for (int i = 0; i < count && fzIn->receive; ++i) {
                    // The changes add up, so each block after the first differs from the one
                    // before it.
                    block[static_cast<std::size_t>(i) % kBlockDataSize] ^= static_cast<std::uint8_t>(i);
                    // Odd values of op acknowledge on channel 0; even ones send data blocks on
                    // channels 8 to 15: 0xB2 >> 1 is 0x59, so channel 9.
                    Bytes message = op & 1 ? BuildAcknowledge(0) : BuildDataBlock(op >> 1 & 0x0F, block.data());
                    fzIn->receive(message.data(), message.size());
                    if (i % 32 == 31) clock.RunPending();
                }
            } else if (op < 0xF0) {
                clock.RunPending();
            } else {
                clock.Advance((op & 0x0F) * 400);
            }
            if (!engine.IsBusy() && (fzIn->open || fzOut->open || host.busy)) std::abort();
        }
        // Silence ends every transfer within the reply timeout.
        clock.Advance(kPortSettleMs + kReplyTimeoutMs + kHeaderPauseMs + kRequestPauseMs + 1);
        if (engine.IsBusy() || fzIn->open || fzOut->open || host.busy) std::abort();
        // A started transfer must report its ending exactly once, a refused one not at all.
        if (finishes != (started ? 1 : 0)) std::abort();
    }
    return 0;
}
