// A small network of its own for one test: three network namespaces on one bridge, made
// when the lab is made and removed with it.
//
//   workstation 10.231.0.1 (the bridge) ── device 10.231.0.2
//                                       └─ spoofer 10.231.0.3
//
// The test thread enters the workstation namespace and runs the program's own code there;
// zelk-sim runs in the device namespace, the spoofer in its own. The workstation's
// ephemeral ports are limited to a small range, so that a third host can aim at them.
// Datagrams never leave these namespaces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::test {

// Why tests with network namespaces cannot run here (they need root, ip and nft), or
// nothing when they can.
std::string namespaceObstacle();

// In a test: skips it with the reason when namespaces are not available, but fails it when
// the environment says CI=true, where they must be.
#define ZELK_NEED_NAMESPACES()                                                                     \
    do {                                                                                           \
        const std::string obstacle = ::zelk::test::namespaceObstacle();                            \
        if (!obstacle.empty()) {                                                                   \
            if (::zelk::test::runningInCi())                                                       \
                FAIL() << "CI must run the network namespace tests: " << obstacle;                 \
            GTEST_SKIP() << "network namespace tests skipped: " << obstacle;                       \
        }                                                                                          \
    } while (false)

bool runningInCi();

class NetnsLab {
  public:
    enum class Host { Workstation, Device, Spoofer };

    static constexpr const char* kWorkstationIp = "10.231.0.1";
    static constexpr const char* kDeviceIp = "10.231.0.2";
    static constexpr const char* kSpooferIp = "10.231.0.3";
    static constexpr int kFirstEphemeralPort = 47000;
    static constexpr int kLastEphemeralPort = 47015;

    // Makes the namespaces, links and addresses; throws std::runtime_error naming the
    // command that failed (whatever was made is removed again). Namespaces left behind by
    // a test process that died are removed first.
    NetnsLab();
    // Leaves the workstation namespace if entered, then removes the namespaces.
    ~NetnsLab();
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    const std::string& name(Host host) const;
    // What runs a program inside the host's namespace: {"ip", "netns", "exec", NAME}.
    std::vector<std::string> launcher(Host host) const;

    // From now on the calling thread, and the threads it starts, live in the workstation
    // namespace. Throws std::runtime_error when it cannot.
    void enterWorkstation();

    // Drops datagrams that arrive in the host's namespace and match the nft expression
    // (e.g. {"udp", "dport", "2312", "numgen", "random", "mod", "100", "<", "20"}).
    void dropIncoming(Host host, const std::vector<std::string>& match);
    // Counts them without dropping them.
    void countIncoming(Host host, const std::vector<std::string>& match);
    // How many datagrams the host's rules have counted (and dropped) so far.
    long countedPackets(Host host) const;

  private:
    void addRule(Host host, const std::vector<std::string>& match, bool drop);
    void build();
    void removeAll() noexcept;
    void leaveWorkstation() noexcept;

    std::vector<std::string> names_;
    int originalNetns_ = -1;
    bool entered_ = false;
    std::vector<bool> hasTable_;
};

} // namespace zelk::test
