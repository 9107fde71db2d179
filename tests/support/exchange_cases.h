// Rows of the short exchanges' fault table: a fault of zelk-sim, and whether the exchange
// takes a reply and how many receives it uses. The timing rows hold on any path, so the
// loopback table and the network-namespace table both run them.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace zelk::test {

struct ExchangeCase {
    const char* name;
    std::uint16_t command;
    const char* switches; // FOREIGN stands for an address that no device plays
    bool accepted;
    int receivesUsed;
};

// Names the row in test listings.
inline void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Late, repeated and held-back replies: what the waits and attempts of each command give.
inline std::vector<ExchangeCase> timingExchangeCases() {
    return {
        ExchangeCase{"RebootDelayUnder500", 1, "delay=1:250", true, 1},
        ExchangeCase{"RebootDelayOver500", 1, "delay=1:700", false, 1},
        ExchangeCase{"ReadStartupTwice", 5, "twice=5", true, 1},
        ExchangeCase{"ReadStartupDelayOver500", 5, "delay=5:700", true, 2},
        ExchangeCase{"ReadStartupHeldBack", 5, "hold=5", false, 3},
        ExchangeCase{"WriteStartupDelayUnder500", 6, "delay=6:300", true, 1},
        ExchangeCase{"ReadNetworkTwiceDelayed1200", 7, "twice=7,delay=7:1200", true, 3},
    };
}

} // namespace zelk::test
