// The search over this machine's real address list, for the network namespace tests:
// prints every address, progress call, status text and found device, one per line.
// Usage: search_client TURN_MS
#include "discovery.h"
#include "local_addresses.h"
#include "protocol.h"
#include "u_ZelkInfo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One object serves all three sinks, so progress, status and found devices land in a single
// ordered stream on stdout. Status and device lines are flushed at once, so a process reading the
// pipe sees them while the search still runs.
class Printer : public zelk::ProgressSink, public zelk::StatusLine, public zelk::DeviceListSink {
  public:
    // A new maximum restarts the count that StepPosition raises.
    void SetMax(int maximum) override {
        position_ = 0;
        std::printf("max %d\n", maximum);
    }
    // Steps are counted silently; their total shows only in the final end position line.
    void StepPosition() override { ++position_; }
    int GetPosition() override { return position_; }
    void SetPosition(int position) override {
        position_ = position;
        std::printf("position %d\n", position);
    }
    void SetMessage(const std::string& text) override { std::printf("message %s\n", text.c_str()); }
    void showStatus(const std::string& text) override {
        std::printf("status %s\n", text.c_str());
        std::fflush(stdout);
    }
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        std::printf("device %s %s failed=%d\n", text.c_str(), record->IP.c_str(),
                    record->Failed ? 1 : 0);
        std::fflush(stdout);
    }
    int position() const { return position_; }

  private:
    int position_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 tells a wrong argument count apart from a finished search, which returns 0.
    if (argc != 2) {
        std::fprintf(stderr, "usage: search_client TURN_MS\n");
        return 2;
    }
    const std::vector<std::string> addresses = zelk::localIPv4Addresses();
    for (const auto& a : addresses)
        std::printf("address %s\n", a.c_str());
    zelk::UdpSocket socket;
    // Broadcast is switched on before the search, which the device hears through broadcasts.
    socket.enableBroadcast();
    socket.setTimeout(std::atoi(argv[1]));
    Printer printer;
    zelk::runDiscovery(socket, addresses, printer, printer, printer, [] { return false; });
    std::printf("end position %d\n", printer.position());
    return 0;
}
