/*
 * Holds the usage text and turns the command line into an Options value. ParseOptions goes through
 * the arguments once from left to right, and its helpers each check one piece of a value and throw
 * std::invalid_argument, which ends up as the error text and a false result. Dumps are built or
 * loaded as their options are met, so a later option for the same slot replaces the earlier one,
 * while faults add up. Slot and channel numbers typed from 1 become 0-based here; fault blocks and
 * exchanges keep the numbers as typed.
 */
#include "tools/fzsim/Options.h"

#include <charconv>
#include <stdexcept>

namespace morvadel::fzsim {

// Nothing ties this text to the comparisons in ParseOptions, so a new option or a changed range
// has to be entered in both.
const char* const kUsage = R"(usage: fzsim [options]
A virtual Casio FZ on a MIDI port: answers transfer requests from its memory and
stores the dumps sent to it.

Ports:
  --name NAME            ports fzsim-NAME-in:in and fzsim-NAME-out:out (default: fz)
  --connect-in PORT      read from this output port instead of waiting to be connected
  --connect-out PORT     write to this input port instead of waiting to be connected
  --channel 1..16        answer on this channel (default: the channel of the request)
Memory (voices and banks not given are empty):
  --voice N=NAME:W       voice N (1..64) named NAME with W kilobytes of samples
  --voice N=@FILE        voice N from a dump file
  --bank N=NAME:W[:VC]   bank N (1..8) named NAME, W kilobytes of samples, VC voices (1)
  --bank N=@FILE         bank N from a dump file
  --full BC:VC:W | @FILE the full dump
  --effect W | @FILE     the effect settings (default: W = 0)
  --current-voice N      the voice a request for voice 7F gets (default: 1)
  --current-bank N       the bank a request for bank 7F gets (default: 1)
Behaviour (B is a data block counted from 1, @D limits it to exchange D):
  --ack-request          acknowledge each transfer request first
  --wire-speed           pace every message at 31250 baud, 10 bits a byte
  --bad-checksum B[@D]   send block B with a wrong checksum once (right when sent again)
  --bad-checksum-always B[@D]  send every copy of block B with a wrong checksum
  --error-at B[@D]       send an error instead of block B (or answer it with one, once)
  --error-at-always B[@D]      answer every copy of block B with an error
  --silent-after B[@D]   stop answering once B blocks have passed (0: after the header)
  --no-answer            ignore transfer requests
  --extra-ack B[@D]      send an acknowledge before block B (0: after the header)
  --foreign B[@D]        send foreign system-exclusive messages before block B
  --truncated B[@D]      send truncated FZ messages before block B
Output:
  --save DIR             write each dump received to DIR/received-N.EXT
  --log FILE             one line per message: "in" or "out", then its bytes in hex
  --log-times            start each log line with the time in microseconds of the
                         system's monotonic clock (comparable between processes)
  --ready-file FILE      written with the port names once the ports are open
The port names are also printed on stdout: "ready in=NAME out=NAME".
SIGINT or SIGTERM closes the ports and ends the program.
)";

namespace {

// from_chars takes a minus sign but no leading blank or plus sign, and does not depend on the
// locale. A number too large for an int fails with the same message as text that is no number.
int ToInt(const std::string& text, const std::string& what) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The comparison with the end of the text catches trailing characters: for "12x" the
    // conversion itself succeeds with 12 and stops at the x.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::invalid_argument(what + ": '" + text + "' is not a number");
    return value;
}

// Both bounds are allowed. The value is handed back so that the check can be wrapped around an
// expression.
int InRange(int value, int low, int high, const std::string& what) {
    if (value < low || value > high)
        throw std::invalid_argument(what + " must be " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return value;
}

// "3@2" gives block 3 of exchange 2, and "3" gives block 3 with exchange left at 0, which stands
// for every exchange. A typed exchange therefore starts at 1, while block 0 is allowed because
// some faults use it for the point after the header.
Fault ParseFault(const std::string& text, const std::string& option) {
    Fault fault;
    auto at = text.find('@');
    fault.block = InRange(ToInt(text.substr(0, at), option), 0, 1 << 20, option);
    if (at != std::string::npos) fault.exchange = InRange(ToInt(text.substr(at + 1), option), 1, 1 << 20, option);
    return fault;
}

Dump FromFile(const std::string& path, std::uint8_t type, const std::string& option) {
    std::string error;
    auto dump = LoadDump(path, error);
    if (!dump) throw std::invalid_argument(option + ": " + error);
    // Without this check a bank file could end up in a voice slot and be sent with a header of the
    // wrong type.
    if (dump->dumpType != type) throw std::invalid_argument(option + ": " + path + " holds another kind of dump");
    return *dump;
}

// "N=REST": the slot number and the rest.
std::pair<int, std::string> Slot(const std::string& text, int slots, const std::string& option) {
    // The first '=' separates, so the rest may contain more of them: "3=A=B:2" gives index 2 and
    // "A=B:2".
    auto eq = text.find('=');
    if (eq == std::string::npos) throw std::invalid_argument(option + " needs N=...");
    return {InRange(ToInt(text.substr(0, eq), option), 1, slots, option) - 1, text.substr(eq + 1)};
}

// Splits off the number after the last ':'.
std::pair<std::string, int> SplitNumber(const std::string& text, const std::string& option) {
    // Splitting at the last colon lets a name contain colons: "A:B:4" gives "A:B" and 4.
    auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument(option + " needs NAME:W");
    return {text.substr(0, colon), ToInt(text.substr(colon + 1), option)};
}

// Accepts digits only and does not throw, so a caller can test a piece of text before deciding how
// to read it.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// On failure o keeps whatever the options before the bad one have set, so it should not be used
// after a false result.
bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    // Set before the loop so that --effect can replace it. Voices, banks and the full dump stay
    // empty unless an option fills them.
    o.memory.effect = MakeEffect(0, 0);
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Each call moves i on to the next argument, so an option must call this exactly once
            // for each value it takes. That argument is taken as it is, even when it starts with
            // dashes.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            // Parsing goes on after a request for help, so a bad option later on still makes the
            // result false.
            if (arg == "--help" || arg == "-h") o.help = true;
            else if (arg == "--name") {
                o.name = value();
                // The search finds nothing wrong with an empty string, so that case needs its own
                // test.
                if (o.name.empty() || o.name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") != std::string::npos)
                    throw std::invalid_argument("--name takes letters, digits, '_', '.' and '-' only");
            }
            else if (arg == "--connect-in") o.connectIn = value();
            else if (arg == "--connect-out") o.connectOut = value();
            else if (arg == "--channel") o.channel = InRange(ToInt(value(), arg), 1, 16, arg) - 1;
            else if (arg == "--voice") {
                auto [slot, rest] = Slot(value(), kVoiceSlots, arg);
                auto& voice = o.memory.voices[static_cast<std::size_t>(slot)];
                // rfind with position 0 can match only at the start, which makes it a prefix test.
                // A generated voice can therefore not have a name beginning with '@'.
                if (rest.rfind('@', 0) == 0) voice = FromFile(rest.substr(1), kDumpVoice, arg);
                else {
                    auto [name, w] = SplitNumber(rest, arg);
                    // The slot number is the seed, so two voices with the same name and size get
                    // different samples, and the same command line gives the same bytes on each
                    // run.
                    voice = MakeVoice(name, InRange(w, 0, 0xFFFF, arg), static_cast<std::uint32_t>(slot + 1));
                }
            } else if (arg == "--bank") {
                auto [slot, rest] = Slot(value(), kBankSlots, arg);
                auto& bank = o.memory.banks[static_cast<std::size_t>(slot)];
                if (rest.rfind('@', 0) == 0) bank = FromFile(rest.substr(1), kDumpBank, arg);
                else {
                    // The last number is W or VC depending on what stands before it. "Strings:8"
                    // has no further colon, so W is 8 with one voice. "Strings:8:4" first splits
                    // into "Strings:8" and 4; as "8" is a number, W becomes 8 and VC 4.
                    auto [head, last] = SplitNumber(rest, arg);
                    int w = last, voices = 1;
                    auto colon = head.rfind(':');
                    // If the middle part is not a number it belongs to the name: "A:B:8" is a bank
                    // named "A:B" with W 8. A name ending in a colon and digits needs VC written
                    // out, since "Take:2:8" is read as W 2 and VC 8.
                    if (colon != std::string::npos && IsNumber(head.substr(colon + 1))) {
                        w = ToInt(head.substr(colon + 1), arg);
                        voices = last;
                        head = head.substr(0, colon);
                    }
                    // The ranges are checked only now that it is settled which number is which.
                    // They match the 16-bit wave size and the 8-bit counts of Dump, so MakeDump's
                    // narrowing loses nothing.
                    bank = MakeBank(head, InRange(w, 0, 0xFFFF, arg), InRange(voices, 0, 255, arg),
                                    static_cast<std::uint32_t>(slot + 1));
                }
            } else if (arg == "--full") {
                std::string v = value();
                if (v.rfind('@', 0) == 0) o.memory.full = FromFile(v.substr(1), kDumpFull, arg);
                else {
                    auto [head, w] = SplitNumber(v, arg);
                    // Split from the right twice: "2:16:64" gives "2:16" and W 64, then "2" and VC
                    // 16. The bank count is what remains as text, so it still has to go through
                    // ToInt.
                    auto [bc, vc] = SplitNumber(head, arg);
                    o.memory.full = MakeFull(InRange(ToInt(bc, arg), 0, 255, arg), InRange(vc, 0, 255, arg),
                                             InRange(w, 0, 0xFFFF, arg), 1);
                }
            } else if (arg == "--effect") {
                std::string v = value();
                if (v.rfind('@', 0) == 0) o.memory.effect = FromFile(v.substr(1), kDumpEffect, arg);
                else o.memory.effect = MakeEffect(InRange(ToInt(v, arg), 0, 0xFFFF, arg), 1);
            } else if (arg == "--current-voice") o.memory.currentVoice = InRange(ToInt(value(), arg), 1, kVoiceSlots, arg) - 1;
            else if (arg == "--current-bank") o.memory.currentBank = InRange(ToInt(value(), arg), 1, kBankSlots, arg) - 1;
            else if (arg == "--ack-request") o.faults.ackRequest = true;
            else if (arg == "--wire-speed") o.wireSpeed = true;
            else if (arg == "--no-answer") o.faults.noAnswer = true;
            else if (arg == "--bad-checksum") o.faults.badChecksum.push_back(ParseFault(value(), arg));
            else if (arg == "--bad-checksum-always") {
                o.faults.badChecksum.push_back(ParseFault(value(), arg));
                // ParseFault leaves everyTry false, so the fault just added is marked here; this
                // flag is the only difference from --bad-checksum.
                o.faults.badChecksum.back().everyTry = true;
            } else if (arg == "--error-at") o.faults.errorAt.push_back(ParseFault(value(), arg));
            else if (arg == "--error-at-always") {
                o.faults.errorAt.push_back(ParseFault(value(), arg));
                o.faults.errorAt.back().everyTry = true;
            }
            else if (arg == "--silent-after") o.faults.silentAfter.push_back(ParseFault(value(), arg));
            else if (arg == "--extra-ack") o.faults.extraAck.push_back(ParseFault(value(), arg));
            else if (arg == "--foreign") o.faults.foreign.push_back(ParseFault(value(), arg));
            else if (arg == "--truncated") o.faults.truncated.push_back(ParseFault(value(), arg));
            else if (arg == "--save") o.saveDir = value();
            else if (arg == "--log") o.logFile = value();
            else if (arg == "--log-times") o.logTimes = true;
            else if (arg == "--ready-file") o.readyFile = value();
            else throw std::invalid_argument("unknown option " + arg);
        }
    } catch (const std::invalid_argument& e) {
        // Only invalid_argument is turned into an error text; other exceptions, such as running
        // out of memory, pass on to the caller.
        error = e.what();
        return false;
    }
    return true;
}

} // namespace morvadel::fzsim
