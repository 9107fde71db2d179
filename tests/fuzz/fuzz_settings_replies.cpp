// Replies to the short exchanges: startup configuration, network settings (with its name
// field), acknowledgements and Error replies.
#include "protocol.h"

#include <array>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelk::proto;
    if (size < 1)
        return 0;
    const std::uint16_t command = data[0] % 9;
    ++data;
    --size;
    const int length = static_cast<int>(size);
    const bool accepted = acceptReply(command, data, length);
    if (accepted && command == kCmdReadStartup)
        (void)decodeStartup(data);
    if (accepted && command == kCmdReadNetwork) {
        NetDatagram d;
        std::memcpy(d.data(), data, d.size());
        const NetDatagram before = d;
        const std::string name = netName(d);
        if (name.size() > kNetNameSize || !setNetName(d, name) || d != before)
            __builtin_trap(); // a name left unchanged goes back as the same bytes
        (void)formatMac(netMac(d));
        (void)formatIPv4(netAddress(d, kNetIp));
    }
    const AckJudgement j = judgeAck(static_cast<std::uint16_t>(command), 0, data, length);
    if (j.verdict == AckVerdict::ErrorReply)
        (void)errorReplyText(j.errorCode);
    return 0;
}
