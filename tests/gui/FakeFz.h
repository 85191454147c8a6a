#pragma once
// A virtual FZ behind fake MIDI drivers: what the window sends goes through fzsim's
// session, whose answers arrive on the window's input port as from a real driver.
// Files, hex and WAV files for these tests come from tests/support.

#include "platform/Midi.h"
#include "tests/support/Files.h"
#include "tests/support/Wav.h"
#include "tools/fzsim/FzSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvadel::testing {

class FakeFz {
public:
    fzsim::FzMemory memory;
    fzsim::Faults faults;
    //! Read at every message the window sends: what the status line showed then.
    std::function<QString()> statusProbe;

    std::unique_ptr<MidiInDriver> CreateIn(std::vector<std::string> names);
    std::unique_ptr<MidiOutDriver> CreateOut(std::vector<std::string> names);

    //! Every message the window sent, in order.
    const std::vector<Bytes>& Sent() const { return sent_; }
    //! The dumps the FZ has stored, in order.
    const std::vector<fzsim::ReceivedDump>& Stored() const { return stored_; }
    //! The status texts seen while sending, consecutive repeats dropped.
    const std::vector<QString>& Statuses() const { return statuses_; }
    bool InOpen() const { return static_cast<bool>(receive_); }
    bool OutOpen() const { return outOpen_; }
    //! The port index each side was last opened on.
    int InIndex() const { return inIndex_; }
    int OutIndex() const { return outIndex_; }

private:
    friend class FakeFzIn;
    friend class FakeFzOut;
    void OnSent(const std::uint8_t* data, std::size_t size);

    std::unique_ptr<fzsim::FzSession> session_;
    MidiInDriver::Receive receive_;
    bool outOpen_ = false;
    int inIndex_ = -1;
    int outIndex_ = -1;
    std::vector<Bytes> sent_;
    std::vector<fzsim::ReceivedDump> stored_;
    std::vector<QString> statuses_;
};

//! The file a receiver writes for this dump: its bytes with the file header at 999..1015.
inline Bytes ExpectedFile(const fzsim::Dump& dump) { return fzsim::DumpFileBytes(dump); }
//! A 16-bit mono PCM WAV file of samples at rate.
inline void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    WriteBytes(path, PcmWav16(rate, samples));
}

} // namespace morvadel::testing
