// Plays the configured devices on their sockets: receives, logs, lets each device answer
// and sends the answers when and from where its faults say.
#pragma once

#include "bound_socket.h"
#include "device.h"
#include "sim_log.h"
#include "sim_options.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace zelk::sim {

class Simulator {
  public:
    // Binds every device's port 2312 and the sockets its faults need. Throws
    // std::runtime_error naming the address that could not be bound.
    Simulator(const SimOptions& options, SimLog& log);

    // Serves until stop() is called.
    void run();
    // Ends run() at once, also while it waits; called from another thread.
    void stop();

  private:
    using Clock = std::chrono::steady_clock;

    struct Outgoing {
        std::string device;
        BoundSocket* socket;
        Endpoint to;
        Datagram bytes;
    };
    struct Played {
        std::unique_ptr<Device> device;
        std::unique_ptr<BoundSocket> socket;
        std::unique_ptr<BoundSocket> otherPort; // only when a fault needs it
        std::vector<Outgoing> held;
    };
    struct Listener {
        BoundSocket* socket;
        Played* played; // nullptr: a helper socket of a foreign address
    };

    BoundSocket* socketFor(std::uint32_t address);
    void receiveFrom(const Listener& listener, bool wait);
    void logReceived(const Listener& listener, const Endpoint& from, int n,
                     const std::uint8_t* data, std::size_t length);
    void dispatch(Played& played, std::uint16_t command, std::vector<Datagram> answers,
                  const Endpoint& to);
    void send(const Outgoing& out);
    void sendDue();
    int pollTimeoutMs() const;

    SimLog& log_;
    std::vector<std::unique_ptr<Played>> devices_;
    std::map<std::uint32_t, std::unique_ptr<BoundSocket>> helpers_;
    std::vector<Listener> listeners_;
    std::multimap<Clock::time_point, Outgoing> pending_; // equal times keep their order
    std::atomic<bool> stopped_{false};
};

} // namespace zelk::sim
