// The Windows interface list (WSAIoctl with SIO_GET_INTERFACE_LIST).
#include "local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

TEST(WindowsLocalAddresses, ListsTheLoopbackAddress) {
    const std::vector<std::string> addresses = zelk::localIPv4Addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end())
        << "listed: " << ::testing::PrintToString(addresses);
}

TEST(WindowsLocalAddresses, EveryEntryIsADottedIPv4Text) {
    for (const std::string& a : zelk::localIPv4Addresses()) {
        unsigned parts[4];
        char rest = 0;
        EXPECT_EQ(4, std::sscanf(a.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2],
                                 &parts[3], &rest))
            << a;
    }
}

TEST(WindowsLocalAddresses, NoMoreEntriesThanTheReplyBufferHolds) {
    // 1024 bytes hold 13 entries of 76 bytes; more addresses make the query fail.
    EXPECT_LE(zelk::localIPv4Addresses().size(), 13u);
}
