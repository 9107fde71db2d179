// Any datagram that reaches the search socket.
#include "protocol.h"

#include <cstring>

// Any datagram accepted as an announce must decode and re-encode to exactly its own bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelk::proto;
    if (!isAnnounce(data, static_cast<int>(size)))
        return 0;
    AnnounceBytes bytes;
    std::memcpy(bytes.data(), data, bytes.size());
    const Announce a = decodeAnnounce(bytes);
    // Every decoded MAC, whatever its bytes, must format to 17 characters.
    if (formatMac(a.mac).size() != 17)
        __builtin_trap();
    // The header is taken from the datagram itself, so the decode must keep everything else.
    if (encodeAnnounce(a, getHeader(data)) != bytes)
        __builtin_trap();
    return 0;
}
