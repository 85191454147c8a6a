#pragma once
// The transfer's texts that are built from parts: progress lines and messages.

#include <cstdint>
#include <string>
#include <vector>

namespace morvadel {

struct TransferProgress;

//! A name as messages show it: in single quotes, a quote inside it doubled.
std::string Quoted(const std::string& name);

//! The status line while a dump goes in or out; kilobytes still to come or to send, and
//! (receiving voices or banks) the numbers still to request.
std::string ProgressText(bool sending, std::uint8_t dumpType, const std::string& dumpName,
                         int kilobytes, int numbersLeft);

//! "Error while transferring NAME  : DETAIL", the form of every failure inside a dump.
std::string TransferErrorText(const std::string& dumpName, const std::string& detail);

//! A MIDI device of that name could not be selected; direction is "input" or "output".
std::string DeviceMissingText(const std::string& direction, const std::string& name);

//! Messages lost because the MIDI input queue was full.
std::string LostMessagesText(std::uint64_t count);

//! A time as "0:04", "12:30" or "1:02:03" (hours, minutes, seconds), rounded to the second.
std::string DurationText(std::int64_t ms);

//! Bytes as whole kilobytes, "12 kB" (at least 1 kB for anything above 0).
std::string KilobytesText(std::int64_t bytes);

//! The numbers of a running transfer in one line: "12 of 48 kB, 25%, 0:35 left", with
//! "voice 2 of 3, " before them in a run; "waiting for the FZ" before the size is known.
std::string ProgressLine(const TransferProgress& progress);

//! What a successful transfer did: "Received PIANO 1.fzv, 12 kB in 0:04", "Received 3
//! voices, 36 kB in 0:12", "Sent PIANO.wav, 12 kB in 0:05". files are the dump files made.
std::string SummaryText(bool sending, const std::string& sentName,
                        const std::vector<std::string>& files, std::uint8_t dumpType,
                        std::int64_t bytes, std::int64_t elapsedMs);

} // namespace morvadel
