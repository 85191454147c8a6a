#pragma once
// The FZ's side of the dump exchange as answers to events: given one incoming
// message, the messages the FZ sends back, with faults injected on demand.

#include "tools/fzsim/FzMemory.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvadel::fzsim {

//! A fault at data block `block` (1-based) of exchange `exchange` (1-based; 0: every one).
struct Fault {
    int block = 0;
    int exchange = 0;
    //! Bad checksums and errors: on every copy of the block; otherwise only on its first,
    //! and the copy sent again after an error goes through.
    bool everyTry = false;
};

struct Faults {
    std::vector<Fault> badChecksum;   // that block goes out with a wrong checksum
    std::vector<Fault> errorAt;       // an error in place of that block (or of its acknowledge)
    std::vector<Fault> endAt;         // an end in place of that block: the dump stops short
    std::vector<Fault> silentAfter;   // nothing more once that many blocks have passed
    std::vector<Fault> extraAck;      // an acknowledge before that block (0: after the header)
    std::vector<Fault> foreign;       // foreign system-exclusive messages before that block
    std::vector<Fault> truncated;     // truncated FZ messages before that block
    bool noAnswer = false;            // requests are ignored
    bool ackRequest = false;          // a request is acknowledged before anything else
};

//! True when one of the faults names this block of this exchange.
bool Applies(const std::vector<Fault>& faults, int block, int exchange);

//! A dump the FZ has received and stored.
struct ReceivedDump {
    int exchange = 0;
    TransferRequest request;
    DumpHeader header;
    int announcedBlocks = 0;
    Dump dump;
};

class FzSession {
public:
    //! channel: 0..15 to answer on that channel; nullopt to answer on the incoming one.
    FzSession(FzMemory& memory, Faults faults, std::optional<int> channel = std::nullopt);

    //! The messages the FZ sends in answer to message, in order.
    std::vector<Bytes> OnMessage(const Bytes& message);

    //! Called when a dump sent to the FZ has ended and been stored in the memory.
    std::function<void(const ReceivedDump&)> OnDumpReceived;
    //! Called with a remark on something unexpected (for the log).
    std::function<void(const std::string&)> OnNote;

    //! Requests answered so far; the current exchange's number.
    int Exchange() const { return exchange_; }

    //! Sample messages used by the interleave faults.
    static std::vector<Bytes> ForeignMessages(int channel);
    static std::vector<Bytes> TruncatedMessages(int channel);

private:
    enum class State { kIdle, kSilent, kSending, kSendingEmpty, kAwaitHeader, kReceiving };

    std::vector<Bytes> OnRequest(const TransferRequest& request);
    std::vector<Bytes> StartSending(const TransferRequest& request);
    std::vector<Bytes> OnAcknowledge();
    std::vector<Bytes> OnDumpHeader(const Bytes& message);
    std::vector<Bytes> OnDataBlock(const Bytes& message);
    std::vector<Bytes> OnEnd();
    std::optional<Dump>* Slot(const TransferRequest& request);
    int SilentAfter() const;   // -1: never
    void Interleave(std::vector<Bytes>& out, int block) const;
    void Note(const std::string& text);
    //! Whether a bad-checksum or error fault strikes this copy of block; a once-only one
    //! is used up here.
    bool Strikes(const std::vector<Fault>& faults, int block);
    Bytes SendBlock(int index);

    FzMemory& memory_;
    Faults faults_;
    std::optional<int> fixedChannel_;
    int channel_ = 0;
    State state_ = State::kIdle;
    int exchange_ = 0;
    TransferRequest request_;
    Dump sending_;
    int nextBlock_ = 0;       // 0-based index of the next block to send or receive
    DumpHeader header_;
    int announcedBlocks_ = 0;
    Bytes received_;
    std::vector<std::pair<const Fault*, int>> spent_;   // once-only faults used, by exchange
};

} // namespace morvadel::fzsim
