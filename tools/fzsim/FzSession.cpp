/*
 * Plays the FZ's half of a dump transfer as a state machine: OnMessage takes one message, moves
 * state_ and returns the replies. When a dump is asked for, StartSending copies it from its slot
 * and sends the header, and each acknowledge then draws one block until the end message. When a
 * dump is offered, the session waits for its header, gathers blocks in received_ and stores them
 * when the end arrives. Faults are looked up by exchange_ and by a block number derived from
 * nextBlock_, so both counters must advance exactly where they do.
 */
#include "tools/fzsim/FzSession.h"

#include <algorithm>

namespace morvadel::fzsim {

// A fault with exchange 0 matches in any exchange. Nothing is used up, so unlike Strikes this
// gives the same answer each time it is asked.
bool Applies(const std::vector<Fault>& faults, int block, int exchange) {
    return std::any_of(faults.begin(), faults.end(), [&](const Fault& f) {
        return f.block == block && (f.exchange == 0 || f.exchange == exchange);
    });
}

FzSession::FzSession(FzMemory& memory, Faults faults, std::optional<int> channel)
    : memory_(memory), faults_(std::move(faults)), fixedChannel_(channel) {}

std::vector<Bytes> FzSession::ForeignMessages(int channel) {
    // A universal identity request, and a data block that differs from an FZ message
    // only in byte 3: both must be ignored by a receiver that checks F0 44 02 00.
    Bytes identity = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    std::uint8_t data[kBlockDataSize];
    for (std::size_t i = 0; i < kBlockDataSize; ++i) data[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    Bytes nearly = BuildDataBlock(channel, data);
    nearly[3] = 0x01;
    return {identity, nearly};
}

std::vector<Bytes> FzSession::TruncatedMessages(int channel) {
    // A data block cut after 17 data bytes and a dump header cut after its counts.
    std::uint8_t data[kBlockDataSize] = {};
    Bytes block = BuildDataBlock(channel, data);
    block.resize(40);
    // The closing F7 keeps the shortened message a complete system-exclusive message, so it
    // arrives whole and is wrong only in its length.
    block.push_back(0xF7);
    DumpHeader voice;
    voice.dumpType = kDumpVoice;
    Bytes header = BuildDumpHeader(channel, voice);
    header.resize(8);
    header.push_back(0xF7);
    return {block, header};
}

void FzSession::Note(const std::string& text) {
    if (OnNote) OnNote(text);
}

// Tries the faults in order and records a once-only fault as spent together with the exchange, so
// one given with exchange 0 strikes once in each exchange. A spent fault is passed over, not
// treated as a no: two errorAt faults for block 3 refuse its first two copies.
bool FzSession::Strikes(const std::vector<Fault>& faults, int block) {
    for (const Fault& f : faults) {
        if (f.block != block || (f.exchange != 0 && f.exchange != exchange_)) continue;
        if (f.everyTry) return true;
        // The address identifies the fault, so the vectors in faults_ must not grow or move once
        // spent_ has entries.
        auto used = std::make_pair(&f, exchange_);
        if (std::find(spent_.begin(), spent_.end(), used) != spent_.end()) continue;
        spent_.push_back(used);
        return true;
    }
    return false;
}

// index counts from 0 while faults count blocks from 1, hence index + 1 below. The index must lie
// within the blocks of sending_, as it is not checked here.
Bytes FzSession::SendBlock(int index) {
    Bytes message = BuildDataBlock(channel_, sending_.data.data() + index * kBlockDataSize);
    // Adding 1 within seven bits always gives a different value that is still a valid MIDI data
    // byte: 0x7F becomes 0x00.
    if (Strikes(faults_.badChecksum, index + 1))
        message[kDataBlockChecksumAt] = (message[kDataBlockChecksumAt] + 1) & 0x7F;
    return message;
}

std::vector<Bytes> FzSession::OnMessage(const Bytes& message) {
    if (!IsFzMessage(message)) return {};
    // The channel is taken anew from each message, and the replies built while handling it use the
    // result. A fixed channel only changes the replies; the incoming channel is not compared with
    // it here.
    channel_ = fixedChannel_ ? *fixedChannel_ : (message.size() > 4 ? message[4] & 0x0F : 0);
    switch (FzCommand(message)) {
    case kCmdTransferRequest: {
        auto request = ParseTransferRequest(message);
        if (!request) {
            Note("short transfer request ignored");
            return {};
        }
        return OnRequest(*request);
    }
    case kCmdAcknowledge: return OnAcknowledge();
    case kCmdDumpHeader: return OnDumpHeader(message);
    case kCmdDataBlock: return OnDataBlock(message);
    case kCmdEnd: return OnEnd();
    case kCmdError:
        // The receiver refused the last data block: the FZ sends it again.
        if (state_ == State::kSending && nextBlock_ > 0) {
            Note("error received, block " + std::to_string(nextBlock_) + " sent again");
            return {SendBlock(nextBlock_ - 1)};
        }
        if (state_ != State::kIdle && state_ != State::kSilent) Note("error received, exchange dropped");
        state_ = State::kIdle;
        return {};
    default: Note("unknown command ignored"); return {};
    }
}

// Returns the place in memory_, not its content: nullptr means there is no such number, while a
// pointer to an empty optional means nothing is stored there.
std::optional<Dump>* FzSession::Slot(const TransferRequest& request) {
    switch (request.dumpType) {
    case kDumpFull: return &memory_.full;
    case kDumpEffect: return &memory_.effect;
    case kDumpVoice: {
        int n = request.voice == kNoNumber ? memory_.currentVoice : request.voice;
        return n >= 0 && n < kVoiceSlots ? &memory_.voices[static_cast<std::size_t>(n)] : nullptr;
    }
    case kDumpBank: {
        int n = request.bank == kNoNumber ? memory_.currentBank : request.bank;
        return n >= 0 && n < kBankSlots ? &memory_.banks[static_cast<std::size_t>(n)] : nullptr;
    }
    default: return nullptr;
    }
}

// The smallest limit that applies wins: with limits 5 and 3 for the same exchange the result is 3.
int FzSession::SilentAfter() const {
    int limit = -1;
    for (const auto& f : faults_.silentAfter)
        if (f.exchange == 0 || f.exchange == exchange_)
            limit = limit < 0 ? f.block : std::min(limit, f.block);
    return limit;
}

// Adds the extras in a fixed order: acknowledge, foreign, truncated. Callers put the real message
// after them, except for block 0, where the header is already in out.
void FzSession::Interleave(std::vector<Bytes>& out, int block) const {
    if (Applies(faults_.extraAck, block, exchange_)) out.push_back(BuildAcknowledge(channel_));
    if (Applies(faults_.foreign, block, exchange_))
        for (auto& m : ForeignMessages(channel_)) out.push_back(std::move(m));
    if (Applies(faults_.truncated, block, exchange_))
        for (auto& m : TruncatedMessages(channel_)) out.push_back(std::move(m));
}

std::vector<Bytes> FzSession::OnRequest(const TransferRequest& request) {
    // Counted before anything else because the fault lookups below read exchange_, and counted
    // even when noAnswer suppresses the reply. A request is taken in any state, so it abandons
    // whatever exchange was running.
    ++exchange_;
    request_ = request;
    if (faults_.noAnswer) {
        state_ = State::kSilent;
        return {};
    }
    std::vector<Bytes> out;
    if (faults_.ackRequest) out.push_back(BuildAcknowledge(channel_));
    if (request.direction == kDirectionFromFz) {
        auto rest = StartSending(request);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    if (request.direction != kDirectionLoad && request.direction != kDirectionMerge) {
        Note("request with unknown direction refused");
        state_ = State::kIdle;
        return {BuildError(channel_)};
    }
    // Without ackRequest out is empty here: the FZ says nothing until the dump header arrives and
    // is acknowledged.
    state_ = State::kAwaitHeader;
    return out;
}

std::vector<Bytes> FzSession::StartSending(const TransferRequest& request) {
    auto* slot = Slot(request);
    if (!slot) {
        Note("request for a number the FZ does not have refused");
        state_ = State::kIdle;
        return {BuildError(channel_)};
    }
    DumpHeader header;
    header.dumpType = request.dumpType;
    SetHeaderNumbers(header, request.dumpType == kDumpBank ? request.bank : request.voice);
    std::vector<Bytes> out;
    if (!slot->has_value()) {
        // Nothing stored there: a header with wave size 0, and end when acknowledged.
        state_ = State::kSendingEmpty;
        out.push_back(BuildDumpHeader(channel_, header));
        return out;
    }
    // A copy, so a block sent again has the same bytes even if the slot changes in the meantime.
    sending_ = **slot;
    header.bankCount = sending_.bankCount;
    header.voiceCount = sending_.voiceCount;
    header.waveSize = sending_.waveSize;
    out.push_back(BuildDumpHeader(channel_, header));
    nextBlock_ = 0;
    // With a limit of 0 the header and any extras for block 0 still go out, and acknowledges after
    // that get no answer.
    state_ = SilentAfter() == 0 ? State::kSilent : State::kSending;
    Interleave(out, 0);
    return out;
}

std::vector<Bytes> FzSession::OnAcknowledge() {
    if (state_ == State::kSendingEmpty) {
        state_ = State::kIdle;
        return {BuildEnd(channel_)};
    }
    if (state_ != State::kSending) {
        if (state_ != State::kSilent) Note("acknowledge ignored");
        return {};
    }
    int silent = SilentAfter();
    // Tested before the end of the dump, so a limit equal to the block count holds back the end
    // message: with 4 blocks and a limit of 4, the acknowledge of block 4 gets no reply.
    if (silent >= 0 && nextBlock_ >= silent) {
        state_ = State::kSilent;
        return {};
    }
    // The acknowledge of the last block brings us here. A dump without blocks is ended right after
    // its header is acknowledged.
    if (nextBlock_ >= sending_.BlockCount()) {
        state_ = State::kIdle;
        return {BuildEnd(channel_)};
    }
    int block = nextBlock_ + 1;
    std::vector<Bytes> out;
    Interleave(out, block);
    // The error ends the exchange on the sending side, so no second copy of the block follows and
    // everyTry makes no difference here.
    if (Strikes(faults_.errorAt, block)) {
        out.push_back(BuildError(channel_));
        state_ = State::kIdle;
        return out;
    }
    if (Applies(faults_.endAt, block, exchange_)) {
        out.push_back(BuildEnd(channel_));
        state_ = State::kIdle;
        return out;
    }
    out.push_back(SendBlock(nextBlock_));
    ++nextBlock_;
    return out;
}

std::vector<Bytes> FzSession::OnDumpHeader(const Bytes& message) {
    if (state_ == State::kSilent) return {};
    auto header = ParseDumpHeader(message);
    if (!header) {
        Note("short dump header ignored");
        return {};
    }
    // A header arriving while idle starts an exchange of its own. The request made up for it
    // carries kNoNumber, so a voice or bank goes into the current slot.
    if (state_ != State::kAwaitHeader) {
        if (state_ != State::kIdle) {
            Note("dump header out of turn ignored");
            return {};
        }
        Note("dump header without a transfer request");
        ++exchange_;
        request_ = RequestFor(header->dumpType, kNoNumber, kDirectionLoad);
    }
    if (header->dumpType != request_.dumpType) Note("dump header type differs from the request");
    header_ = *header;
    announcedBlocks_ = DumpSizeK(*header) * kBlocksPerKilobyte;
    received_.clear();
    nextBlock_ = 0;
    if (SilentAfter() == 0) {
        state_ = State::kSilent;
        return {};
    }
    state_ = State::kReceiving;
    return {BuildAcknowledge(channel_)};
}

std::vector<Bytes> FzSession::OnDataBlock(const Bytes& message) {
    if (state_ != State::kReceiving) {
        if (state_ != State::kSilent && state_ != State::kSending) Note("data block out of turn ignored");
        return {};
    }
    int block = nextBlock_ + 1;
    // A block refused is answered with an error and expected again.
    auto decoded = DecodeDataBlock(message);
    // Strikes comes last so that a once-only fault is not used up on a block that is refused
    // anyway. nextBlock_ stays as it was, so the copy sent again counts as the same block.
    if (!decoded || !decoded->checksumGood || Strikes(faults_.errorAt, block)) {
        if (!decoded) Note("short data block refused");
        else if (!decoded->checksumGood) Note("data block with a bad checksum refused");
        else Note("block " + std::to_string(block) + " answered with an error");
        return {BuildError(channel_)};
    }
    received_.insert(received_.end(), decoded->data.begin(), decoded->data.end());
    ++nextBlock_;
    // Surplus blocks are only noted; they are kept and acknowledged like the others.
    if (nextBlock_ > announcedBlocks_) Note("more data blocks than the dump header announced");
    int silent = SilentAfter();
    // The block that reaches the limit has been taken in but gets no acknowledge. The silent state
    // also ignores the end message, so this dump is never stored.
    if (silent >= 0 && nextBlock_ >= silent) {
        state_ = State::kSilent;
        return {};
    }
    return {BuildAcknowledge(channel_)};
}

std::vector<Bytes> FzSession::OnEnd() {
    if (state_ == State::kSending || state_ == State::kSendingEmpty) {
        state_ = State::kIdle;   // the receiver refused or ended the dump
        return {};
    }
    if (state_ == State::kAwaitHeader) {
        state_ = State::kIdle;
        return {};
    }
    if (state_ != State::kReceiving) return {};
    state_ = State::kIdle;
    // A dump of the wrong length is noted and still stored, with the counts from its header.
    if (nextBlock_ != announcedBlocks_) Note("dump ended after " + std::to_string(nextBlock_) +
                                             " of " + std::to_string(announcedBlocks_) + " blocks");
    ReceivedDump got;
    got.exchange = exchange_;
    got.request = request_;
    got.header = header_;
    got.announcedBlocks = announcedBlocks_;
    got.dump.dumpType = header_.dumpType;
    got.dump.bankCount = header_.bankCount;
    got.dump.voiceCount = header_.voiceCount;
    got.dump.waveSize = header_.waveSize;
    got.dump.data = std::move(received_);
    // A moved-from container holds an unspecified value, so it is emptied explicitly.
    received_.clear();
    // Stored before the callback runs, so the callback already finds the dump in memory. It is
    // copied, not moved, because got is still needed for that call.
    if (auto* slot = Slot(request_)) *slot = got.dump;
    if (OnDumpReceived) OnDumpReceived(got);
    return {};
}

} // namespace morvadel::fzsim
