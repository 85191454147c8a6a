#pragma once
// The transfer's texts that are built from parts: progress lines and messages.

#include <cstdint>
#include <string>

namespace morvadel {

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

} // namespace morvadel
