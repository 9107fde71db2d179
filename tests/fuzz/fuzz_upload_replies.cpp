// What an upload's wait for an acknowledgement makes of any datagram: the acknowledgement
// only when it is exactly four bytes echoing the block's header, an Error reply only when
// it is four bytes with command 0x50, and nothing else.
#include "protocol.h"

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelk::proto;
    if (size < 4)
        return 0;
    // The block being waited for, then the datagram; its length is what the receive said
    // (-1 for a time-out or a datagram too long for the buffer).
    const std::uint16_t command = (data[0] & 1) ? kCmdFileSystem : kCmdFirmware;
    const auto sequence = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
    const int length = data[3] == 0xFF ? -1 : static_cast<int>(size - 4);
    const std::uint8_t* datagram = data + 4;

    const AckJudgement j = judgeAck(command, sequence, datagram, length);
    const bool fourBytes = length == 4;
    const bool echo = fourBytes && datagram[0] == (command >> 8) &&
                      datagram[1] == (command & 0xFF) && datagram[2] == (sequence >> 8) &&
                      datagram[3] == (sequence & 0xFF);
    const bool error = fourBytes && !echo && datagram[0] == 0 && datagram[1] == 0x50;
    check((j.verdict == AckVerdict::Acknowledged) == echo);
    check((j.verdict == AckVerdict::ErrorReply) == error);
    if (error) {
        check(j.errorCode == (datagram[2] << 8 | datagram[3]));
        const std::string text = errorReplyText(j.errorCode);
        const bool listed = j.errorCode <= 2 || j.errorCode == 4 || j.errorCode == 5;
        check(text.empty() != listed);
    }
    // Outside uploads an Error reply answers no exchange.
    for (std::uint16_t c : {kCmdReboot, kCmdWriteStartup, kCmdReadNetwork, kCmdWriteNetwork})
        if (length == 4 && datagram[0] == 0 && datagram[1] == 0x50)
            check(!acceptReply(c, datagram, length));
    return 0;
}
