/*
 * Sends one request to a device over a fresh socket and collects its reply. exchange takes the
 * command's reply size, receive count and time-out from the table, resolves the address once and
 * sends once. It then calls receiveFromDevice up to the allowed number of times, stopping at the
 * first reply acceptReply passes. receiveFromDevice receives into scratch memory and copies into
 * the caller's buffer only when the sender's address is the device's.
 */
#include "exchange.h"

#include "protocol.h"

#include <cstring>
#include <vector>

namespace zelk {

int receiveFromDevice(UdpSocket& socket, std::uint32_t deviceAddress, void* buffer,
                      std::size_t capacity) {
    const Endpoint before = socket.remote();
    // A foreign datagram must not touch the caller's buffer either.
    std::uint8_t local[proto::kMaxDatagram];
    std::vector<std::uint8_t> large;
    std::uint8_t* scratch = local;
    // The stack buffer covers capacities up to kMaxDatagram (518); a larger capacity gets heap
    // scratch of the same size.
    if (capacity > sizeof local) {
        large.resize(capacity);
        scratch = large.data();
    }
    const int n = socket.receive(scratch, capacity);
    // remote() is read after the receive as the sender of that datagram; only the address is
    // compared, so another port is kept.
    if (socket.remote().address != deviceAddress) {
        socket.setRemote(before);
        return -1;
    }
    if (n > 0)
        std::memcpy(buffer, scratch, static_cast<std::size_t>(n));
    return n;
}

ExchangeResult exchange(const std::string& deviceIp, std::uint16_t command,
                        const std::uint8_t* request, std::size_t requestLength,
                        std::uint8_t* reply) {
    ExchangeResult result;
    const proto::CommandRule* rule = proto::commandRule(command);
    if (!rule)
        return result;
    UdpSocket socket;
    socket.setTimeout(rule->timeoutMs);
    if (!socket.setRemote(deviceIp, proto::kDevicePortText))
        return result; // not an address: nothing can answer
    // The resolved address is taken once here, so each later receive compares numbers rather than
    // texts.
    const std::uint32_t device = socket.remote().address;
    socket.send(request, requestLength); // a failed send shows as missing replies
    // Command 5, for example, allows 3 receives of 500 ms; when none passes, receivesUsed ends at
    // 3 and accepted stays false.
    while (result.receivesUsed < rule->attempts) {
        ++result.receivesUsed;
        const int n = receiveFromDevice(socket, device, reply, rule->replySize);
        if (proto::acceptReply(command, reply, n)) {
            result.accepted = true;
            break;
        }
    }
    return result;
}

} // namespace zelk
