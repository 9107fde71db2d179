/*
 * Builds a private three-namespace network for each test process. A workstation namespace holds
 * bridge br0, and the device and spoofer namespaces are each joined to it by a veth pair on one
 * /24. Names carry the process id, so leftovers of dead runs can be found and deleted first. The
 * test thread can switch into the workstation namespace and back with setns. Each namespace gets
 * an nftables input chain on its first rule, and the chain's counters are summed to count incoming
 * packets.
 */
#include "netns_lab.h"

#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace zelk::test {

namespace {

constexpr const char* kPrefix = "zrl";
constexpr const char* kTable = "zrl";
constexpr const char* kChain = "in";

// names_ and hasTable_ are indexed by the Host value. build treats names_[0] as the workstation,
// so the Host order must match ws, dev, spoof.
std::size_t index(NetnsLab::Host host) {
    return static_cast<std::size_t>(host);
}

bool onPath(const std::string& program) {
    return runCommand({"sh", "-c", "command -v " + program}).exitCode == 0;
}

// Namespaces named zrl-PID-... whose process has ended: left behind by a test that died.
void removeStaleNamespaces() {
    std::error_code ec;
    const std::regex pattern(std::string(kPrefix) + "-([0-9]+)-[a-z]+");
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        std::smatch m;
        if (!std::regex_match(name, m, pattern))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(m[1].str()));
        // kill with signal 0 only tests the pid: ESRCH means no such process, while EPERM means
        // one still lives and its namespaces stay. For example, zrl-4242-dev is deleted once
        // process 4242 is gone.
        if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
            runCommand({"ip", "netns", "del", name});
    }
}

} // namespace

bool runningInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string namespaceObstacle() {
    // An empty result means nothing blocks the tests; root is checked first, then each tool on
    // PATH.
    if (geteuid() != 0)
        return "they need root (ip netns, veth links, nftables)";
    for (const char* tool : {"ip", "nft"})
        if (!onPath(tool))
            return std::string("the tool ") + tool + " is missing (scripts/install-deps.sh)";
    return {};
}

NetnsLab::NetnsLab() : hasTable_(3, false) {
    removeStaleNamespaces();
    const std::string stem = std::string(kPrefix) + "-" + std::to_string(getpid()) + "-";
    names_ = {stem + "ws", stem + "dev", stem + "spoof"};
    try {
        build();
    } catch (...) {
        removeAll();
        throw;
    }
}

NetnsLab::~NetnsLab() {
    // The thread goes back to the namespace it came from before the lab's namespaces are deleted.
    leaveWorkstation();
    removeAll();
}

void NetnsLab::build() {
    const std::string& ws = names_[0];
    for (const std::string& ns : names_) {
        mustRun({"ip", "netns", "add", ns});
        mustRun({"ip", "-n", ns, "link", "set", "lo", "up"});
    }
    mustRun({"ip", "-n", ws, "link", "add", "br0", "type", "bridge"});
    const std::vector<std::pair<std::string, std::string>> peers = {{names_[1], kDeviceIp},
                                                                    {names_[2], kSpooferIp}};
    int n = 0;
    for (const auto& [ns, ip] : peers) {
        const std::string port = "vp" + std::to_string(n++);
        // The outer end vpN stays in the workstation on the bridge. The inner end is created in
        // the peer namespace as eth0, a name each peer can reuse.
        mustRun({"ip", "-n", ws, "link", "add", port, "type", "veth", "peer", "name", "eth0",
                 "netns", ns});
        mustRun({"ip", "-n", ws, "link", "set", port, "master", "br0", "up"});
        mustRun({"ip", "-n", ns, "addr", "add", ip + std::string("/24"), "dev", "eth0"});
        mustRun({"ip", "-n", ns, "link", "set", "eth0", "up"});
    }
    mustRun({"ip", "-n", ws, "addr", "add", kWorkstationIp + std::string("/24"), "dev", "br0"});
    mustRun({"ip", "-n", ws, "link", "set", "br0", "up"});
    // The range is a setting of each namespace; /proc/sys/net shows the writer's own.
    mustRun({"ip", "netns", "exec", ws, "sh", "-c",
             "echo " + std::to_string(kFirstEphemeralPort) + " " +
                 std::to_string(kLastEphemeralPort) + " > /proc/sys/net/ipv4/ip_local_port_range"});
}

void NetnsLab::removeAll() noexcept {
    for (const std::string& ns : names_)
        runCommand({"ip", "netns", "del", ns});
}

const std::string& NetnsLab::name(Host host) const {
    return names_.at(index(host));
}

std::vector<std::string> NetnsLab::launcher(Host host) const {
    return {"ip", "netns", "exec", name(host)};
}

void NetnsLab::enterWorkstation() {
    if (entered_)
        return;
    // The code uses thread-self, not self, because setns changes only the calling thread's
    // namespace, so the saved handle must be this thread's.
    originalNetns_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const std::string path = "/run/netns/" + name(Host::Workstation);
    const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (originalNetns_ < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
        // errno is read before close can overwrite it. A handle left in originalNetns_ is closed
        // later by leaveWorkstation.
        const std::string reason = std::strerror(errno);
        if (target >= 0)
            close(target);
        throw std::runtime_error("cannot enter " + path + ": " + reason);
    }
    close(target);
    entered_ = true;
}

void NetnsLab::leaveWorkstation() noexcept {
    if (entered_)
        setns(originalNetns_, CLONE_NEWNET);
    if (originalNetns_ >= 0)
        close(originalNetns_);
    originalNetns_ = -1;
    entered_ = false;
}

void NetnsLab::dropIncoming(Host host, const std::vector<std::string>& match) {
    addRule(host, match, true);
}

void NetnsLab::countIncoming(Host host, const std::vector<std::string>& match) {
    addRule(host, match, false);
}

void NetnsLab::addRule(Host host, const std::vector<std::string>& match, bool drop) {
    std::vector<std::string> nft = launcher(host);
    nft.push_back("nft");
    // The table and its input-hook chain are created once per namespace, on the first rule.
    if (!hasTable_[index(host)]) {
        auto add = nft;
        add.insert(add.end(), {"add", "table", "inet", kTable});
        mustRun(add);
        add = nft;
        add.insert(add.end(), {"add", "chain", "inet", kTable, kChain, "{", "type", "filter",
                               "hook", "input", "priority", "0", ";", "}"});
        mustRun(add);
        hasTable_[index(host)] = true;
    }
    // With no shell, the braces, the semicolon and the match tokens go to nft as separate
    // arguments. For example, match {udp, dport, 5000} with drop gives: nft add rule inet zrl in
    // udp dport 5000 counter drop.
    nft.insert(nft.end(), {"add", "rule", "inet", kTable, kChain});
    nft.insert(nft.end(), match.begin(), match.end());
    nft.push_back("counter");
    if (drop)
        nft.push_back("drop");
    mustRun(nft);
}

long NetnsLab::countedPackets(Host host) const {
    if (!hasTable_[index(host)])
        return 0;
    auto list = launcher(host);
    list.insert(list.end(), {"nft", "list", "chain", "inet", kTable, kChain});
    const CommandResult r = runCommand(list);
    long total = 0;
    const std::regex packets("packets ([0-9]+)");
    // Every rule carries a counter, so both dropping and counting rules add to the total.
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), packets), end; it != end; ++it)
        total += std::stol((*it)[1].str());
    return total;
}

} // namespace zelk::test
