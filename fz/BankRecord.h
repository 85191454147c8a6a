#pragma once
// The FZ's 656-byte bank record as a typed view: up to 64 areas (key splits), each with
// its key and velocity range, original key, channel, generators, level and voice.

#include "fz/LittleEndian.h"
#include "fz/Names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvadel::fz {

constexpr std::size_t kBankRecordSize = 656;
constexpr int kAreas = 64;
//! Bit 15 of an area's voice number marks a placeholder area; the rest is the number.
constexpr std::uint16_t kPlaceholderVoice = 0x8000;
constexpr std::uint16_t kVoiceNumberMask = 0x7FFF;
//! Every generator allowed to an area (kGchn).
constexpr std::uint8_t kAllGenerators = 0xFF;

//! Field offsets, named after the FZ's own fields; each array has one entry per area.
struct BankField {
    static constexpr std::size_t kBstep = 0x000;   // 16-bit: areas in use, 0 = bank not defined
    static constexpr std::size_t kHwid = 0x002;    // top key
    static constexpr std::size_t kLwid = 0x042;    // bottom key
    static constexpr std::size_t kHtch = 0x082;    // top velocity
    static constexpr std::size_t kLtch = 0x0C2;    // bottom velocity
    static constexpr std::size_t kCent = 0x102;    // original key
    static constexpr std::size_t kMchn = 0x142;    // MIDI channel 0..15
    static constexpr std::size_t kGchn = 0x182;    // generators allowed, bit 0 = generator 1
    static constexpr std::size_t kBvol = 0x1C2;    // area level
    static constexpr std::size_t kVp = 0x202;      // 16-bit: voice number 0..63 in a dump
    static constexpr std::size_t kName = 0x282;    // 12 characters, then two zero bytes
};

//! A read-only view of one bank record.
class BankRecordView {
public:
    explicit BankRecordView(const std::uint8_t* bytes656) : bytes_(bytes656) {}
    const std::uint8_t* Bytes() const { return bytes_; }

    std::uint16_t AreaCount() const { return Get16(bytes_ + BankField::kBstep); }
    std::uint8_t KeyHigh(int area) const { return Area(BankField::kHwid, area); }
    std::uint8_t KeyLow(int area) const { return Area(BankField::kLwid, area); }
    std::uint8_t VelocityHigh(int area) const { return Area(BankField::kHtch, area); }
    std::uint8_t VelocityLow(int area) const { return Area(BankField::kLtch, area); }
    std::uint8_t KeyCentre(int area) const { return Area(BankField::kCent, area); }
    std::uint8_t Channel(int area) const { return Area(BankField::kMchn, area); }
    std::uint8_t Generators(int area) const { return Area(BankField::kGchn, area); }
    std::uint8_t Level(int area) const { return Area(BankField::kBvol, area); }
    std::uint16_t Voice(int area) const { return Get16(bytes_ + BankField::kVp + 2 * Index(area)); }
    //! The 12 name characters as stored (blanks included).
    std::string Name() const {
        return std::string(reinterpret_cast<const char*>(bytes_ + BankField::kName), kNameLength);
    }

protected:
    static std::size_t Index(int area) { return static_cast<std::size_t>(area); }
    std::uint8_t Area(std::size_t field, int area) const { return bytes_[field + Index(area)]; }

    const std::uint8_t* bytes_;
};

//! A view of one bank record that also writes.
class BankRecord : public BankRecordView {
public:
    explicit BankRecord(std::uint8_t* bytes656) : BankRecordView(bytes656), writable_(bytes656) {}
    std::uint8_t* Bytes() const { return writable_; }

    void SetAreaCount(std::uint16_t v) { Put16(writable_ + BankField::kBstep, v); }
    void SetKeyHigh(int area, std::uint8_t v) { SetArea(BankField::kHwid, area, v); }
    void SetKeyLow(int area, std::uint8_t v) { SetArea(BankField::kLwid, area, v); }
    void SetVelocityHigh(int area, std::uint8_t v) { SetArea(BankField::kHtch, area, v); }
    void SetVelocityLow(int area, std::uint8_t v) { SetArea(BankField::kLtch, area, v); }
    void SetKeyCentre(int area, std::uint8_t v) { SetArea(BankField::kCent, area, v); }
    void SetChannel(int area, std::uint8_t v) { SetArea(BankField::kMchn, area, v); }
    void SetGenerators(int area, std::uint8_t v) { SetArea(BankField::kGchn, area, v); }
    void SetLevel(int area, std::uint8_t v) { SetArea(BankField::kBvol, area, v); }
    void SetVoice(int area, std::uint16_t v) {
        Put16(writable_ + BankField::kVp + 2 * Index(area), v);
    }
    //! Blanks, then the name's first 12 bytes (PutName); the two zero bytes stay.
    void SetName(std::string_view name) { PutName(writable_ + BankField::kName, name); }

private:
    void SetArea(std::size_t field, int area, std::uint8_t v) { writable_[field + Index(area)] = v; }

    std::uint8_t* writable_;
};

} // namespace morvadel::fz
