#include "FakeFz.h"

#include "transfer/DumpFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace morvadel::testing {

class FakeFzIn : public MidiInDriver {
public:
    FakeFzIn(FakeFz& fz, std::vector<std::string> names) : fz_(fz), names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int index, Receive receive) override {
        fz_.inIndex_ = index;
        fz_.receive_ = std::move(receive);
        return true;
    }
    void Close() override { fz_.receive_ = nullptr; }

private:
    FakeFz& fz_;
    std::vector<std::string> names_;
};

class FakeFzOut : public MidiOutDriver {
public:
    FakeFzOut(FakeFz& fz, std::vector<std::string> names) : fz_(fz), names_(std::move(names)) {}
    std::vector<std::string> PortNames() override { return names_; }
    bool Open(int index) override {
        fz_.outIndex_ = index;
        fz_.outOpen_ = true;
        return true;
    }
    void Close() override { fz_.outOpen_ = false; }
    bool Send(const std::uint8_t* data, std::size_t size) override {
        fz_.OnSent(data, size);
        return true;
    }

private:
    FakeFz& fz_;
    std::vector<std::string> names_;
};

std::unique_ptr<MidiInDriver> FakeFz::CreateIn(std::vector<std::string> names) {
    return std::make_unique<FakeFzIn>(*this, std::move(names));
}

std::unique_ptr<MidiOutDriver> FakeFz::CreateOut(std::vector<std::string> names) {
    return std::make_unique<FakeFzOut>(*this, std::move(names));
}

void FakeFz::OnSent(const std::uint8_t* data, std::size_t size) {
    if (statusProbe) {
        QString status = statusProbe();
        if (statuses_.empty() || statuses_.back() != status) statuses_.push_back(status);
    }
    Bytes message(data, data + size);
    sent_.push_back(message);
    if (!session_) {
        session_ = std::make_unique<fzsim::FzSession>(memory, faults);
        session_->OnDumpReceived = [this](const fzsim::ReceivedDump& dump) {
            stored_.push_back(dump);
        };
    }
    // The answers queue at the input as the driver's thread would deliver them.
    for (const Bytes& answer : session_->OnMessage(message))
        if (receive_) receive_(answer.data(), answer.size());
}

Bytes ExpectedFile(const fzsim::Dump& dump) {
    DumpFileHeader header;
    header.dumpType = dump.dumpType;
    header.bankCount = dump.bankCount;
    header.voiceCount = dump.voiceCount;
    header.dumpSize = static_cast<std::int16_t>(
        DumpSizeK(dump.dumpType, dump.bankCount, dump.voiceCount, dump.waveSize));
    header.waveSize = dump.waveSize;
    Bytes file = dump.data;
    PutFileHeader(file, header);
    return file;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);   // PCM
    u16(1);   // mono
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataSize);
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace morvadel::testing
