#include "discovery.h"

#include <gtest/gtest.h>

namespace {

TEST(BroadcastAddress, LastOctetBecomes255WhateverTheMask) {
    const struct {
        const char* address;
        const char* broadcast;
    } cases[] = {
        {"192.168.1.37", "192.168.1.255"},
        {"10.1.2.3", "10.1.2.255"}, // on a 255.255.0.0 network too
        {"127.0.0.2", "127.0.0.255"},
        {"127.0.0.1", "127.0.0.255"},
        {"169.254.0.0", "169.254.0.255"},
        {"1.2.3.255", "1.2.3.255"},
        {"no-dots", "255.255.255.255"},
        {"", "255.255.255.255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.broadcast, zelk::broadcastAddress(c.address)) << c.address;
}

TEST(BroadcastAddress, StatusTextNamesIt) {
    EXPECT_EQ("Поиск в сети 192.168.1.255...", zelk::searchStatusText("192.168.1.255"));
}

} // namespace
