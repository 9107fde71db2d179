// The local address list against what the system's own tool reports. Nothing is sent.
#include "local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The addresses `ip -o -4 addr show` lists, in its order, without the prefix length.
std::vector<std::string> addressesFromIpTool() {
    std::vector<std::string> out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("ip -o -4 addr show 2>/dev/null", "r"),
                                               pclose);
    if (!pipe)
        return out;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text(line);
        const auto inet = text.find(" inet ");
        if (inet == std::string::npos)
            continue;
        const auto start = inet + 6;
        const auto slash = text.find('/', start);
        out.push_back(text.substr(start, slash - start));
    }
    return out;
}

TEST(LocalAddresses, EveryIPv4AddressInTheSystemsOrderLoopbackIncluded) {
    const std::vector<std::string> expected = addressesFromIpTool();
    ASSERT_FALSE(expected.empty()) << "the ip tool (iproute2) listed no address";
    EXPECT_EQ(expected, zelk::localIPv4Addresses());
}

TEST(LocalAddresses, LoopbackIsListed) {
    const auto list = zelk::localIPv4Addresses();
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), "127.0.0.1"));
}

} // namespace
