// zelk search on one network with 200 devices: every one is listed within the wait. The
// network lives in namespaces this test makes and removes again: a bridge, the
// workstation and one namespace per device, each running zelk-sim on 0.0.0.0 so that it
// hears the broadcast probe. Nothing leaves them. Needs root; CI runs as root.
#include "sim_process.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace zelk::test;

constexpr int kDevices = 200;
constexpr const char* kNetwork = "10.77.0.";

// Runs ip with a batch of commands; false on failure.
bool ipBatch(const std::vector<std::string>& options, const std::vector<std::string>& lines) {
    char path[] = "/tmp/zelk-netns-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    ::close(fd);
    {
        std::ofstream batch(path);
        for (const std::string& line : lines)
            batch << line << '\n';
    }
    std::string command = "ip";
    for (const std::string& option : options)
        command += " " + option;
    command += " -batch " + std::string(path);
    const int status = std::system(command.c_str());
    std::remove(path);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The namespaces and links of one test run, removed with everything in them.
class Lab {
  public:
    Lab() : prefix_("zc" + std::to_string(getpid()) + "-") {}
    ~Lab() {
        devices_.clear(); // the simulators first
        std::vector<std::string> del;
        for (const std::string& name : made_)
            del.push_back("netns del " + name);
        ipBatch({"-force"}, del);
    }
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    std::string bridge() const { return prefix_ + "br"; }
    std::string workstation() const { return prefix_ + "ws"; }
    std::string device(int k) const { return prefix_ + "d" + std::to_string(k); }

    void build() {
        std::vector<std::string> add = {"netns add " + bridge(), "netns add " + workstation()};
        for (int k = 0; k < kDevices; ++k)
            add.push_back("netns add " + device(k));
        // Remembered before they exist, so that a half-made lab is removed as well.
        for (const std::string& line : add)
            made_.push_back(line.substr(std::string("netns add ").size()));
        ASSERT_TRUE(ipBatch({}, add)) << "ip netns add";

        std::vector<std::string> links = {"link add br0 type bridge", "link set br0 up",
                                          "link add pw type veth peer name eth0 netns " +
                                              workstation(),
                                          "link set pw master br0", "link set pw up"};
        for (int k = 0; k < kDevices; ++k) {
            const std::string port = "p" + std::to_string(k);
            links.push_back("link add " + port + " type veth peer name eth0 netns " + device(k));
            links.push_back("link set " + port + " master br0");
            links.push_back("link set " + port + " up");
        }
        ASSERT_TRUE(ipBatch({"-n", bridge()}, links)) << "bridge and veth links";

        ASSERT_TRUE(configure(workstation(), std::string(kNetwork) + "1"));
        for (int k = 0; k < kDevices; ++k)
            ASSERT_TRUE(configure(device(k), deviceAddress(k))) << device(k);
    }

    static std::string deviceAddress(int k) { return kNetwork + std::to_string(k + 2); }

    void startDevices() {
        for (int k = 0; k < kDevices; ++k) {
            SimConfig config;
            config.devices = {""};
            config.addresses = {"0.0.0.0"}; // hears the broadcast
            config.launcher = {"ip", "netns", "exec", device(k)};
            devices_.push_back(std::make_unique<SimProcess>(config));
        }
    }

  private:
    static bool configure(const std::string& ns, const std::string& address) {
        return ipBatch({"-n", ns}, {"addr add " + address + "/24 dev eth0", "link set eth0 up",
                                    "link set lo up"});
    }

    std::string prefix_;
    std::vector<std::string> made_;
    std::vector<std::unique_ptr<SimProcess>> devices_;
};

// The search must end with its wait of 3 s, not long after. A sanitized zelk, started beside
// the other sanitizer runs, needs more of that margin.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kSearchEndsWithinMs = 6500;
#else
constexpr long kSearchEndsWithinMs = 4500;
#endif

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

TEST(SearchInNamespaces, TwoHundredDevicesOnOneNetworkAreAllListedWithinTheWait) {
    if (geteuid() != 0) {
        if (inCi())
            FAIL() << "the namespace test needs root, and CI runs as root";
        GTEST_SKIP() << "not root: network namespaces cannot be made (CI runs this as root)";
    }
    Lab lab;
    ASSERT_NO_FATAL_FAILURE(lab.build());
    ASSERT_NO_FATAL_FAILURE(lab.startDevices());

    // No --broadcast: the workstation namespace's own addresses are searched, as a user's
    // machine would be.
    ZelkStart start({"search", "--json", "--wait", "3"});
    start.launcher = {"ip", "netns", "exec", lab.workstation()};
    const auto run = runZelk(start);
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_LT(run.took.count(), kSearchEndsWithinMs) << "the search ends with its wait";

    std::set<std::string> ips;
    std::set<std::string> macs;
    const std::regex ip("\"ip\": \"([0-9.]+)\"");
    const std::regex mac("\"mac\": \"([0-9A-F:]+)\"");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), ip);
         it != std::sregex_iterator(); ++it)
        ips.insert((*it)[1]);
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), mac);
         it != std::sregex_iterator(); ++it)
        macs.insert((*it)[1]);
    std::set<std::string> expected;
    for (int k = 0; k < kDevices; ++k)
        expected.insert(Lab::deviceAddress(k));
    EXPECT_EQ(expected, ips);
    EXPECT_EQ(static_cast<std::size_t>(kDevices), macs.size());
}

} // namespace
