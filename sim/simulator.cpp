/*
 * Runs the simulator's event loop. The constructor binds each device's main socket, an extra port
 * when a fault asks for replies from another port, and helper sockets for foreign reply addresses,
 * then lists them all as listeners. run() polls those listeners, and receiveFrom logs each
 * datagram and hands it to its device. dispatch applies the reply faults of the request's command
 * and either sends at once or queues in pending_ by due time. sendDue drains that queue as times
 * come due, and stop() sets stopped_ and shuts every listener's socket down.
 */
#include "simulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace zelk::sim {

namespace {

std::string endpointText(const Endpoint& e) {
    return e.addressText() + ":" + std::to_string(e.port);
}

// Datagrams too short for a header show dashes in place of the command and sequence.
std::string headerText(const std::uint8_t* data, std::size_t length) {
    if (length < proto::kHeaderSize)
        return "cmd=- seq=-";
    const proto::Header h = proto::getHeader(data);
    return "cmd=" + std::to_string(h.command) + " seq=" + std::to_string(h.sequence);
}

} // namespace

Simulator::Simulator(const SimOptions& options, SimLog& log) : log_(log) {
    // A device on 0.0.0.0 shares port 2312 with devices on single addresses. Elsewhere the
    // port stays exclusive, so a second simulator on the same address fails to bind.
    const bool reuse = std::any_of(options.devices.begin(), options.devices.end(),
                                   [](const DeviceConfig& d) { return d.address == 0; });
    for (const DeviceConfig& config : options.devices) {
        auto played = std::make_unique<Played>();
        played->socket = std::make_unique<BoundSocket>(config.address, proto::kDevicePort, reuse);
        played->device = std::make_unique<Device>(config, options.storeDir, log);
        devices_.push_back(std::move(played));
    }
    // A second pass, so that every device socket exists before from and extra-from addresses are
    // looked up. The address of any configured device, earlier or later in the list, then reuses
    // that device's port 2312 socket instead of getting a helper.
    for (auto& played : devices_) {
        // Listener order fixes the pollfd order in run(): each device's main socket, then its
        // other-port socket, then any helpers its faults introduced.
        listeners_.push_back({played->socket.get(), played.get()});
        const auto& faults = played->device->config().faults;
        if (std::any_of(faults.begin(), faults.end(),
                        [](const ReplyFaults& f) { return f.otherPort; })) {
            played->otherPort =
                std::make_unique<BoundSocket>(played->device->config().address, 0, false);
            // The client follows a reply from another port, so the device hears there too.
            listeners_.push_back({played->otherPort.get(), played.get()});
        }
        for (const ReplyFaults& f : faults)
            for (const auto& address : {f.from, f.extraFrom})
                if (address && !socketFor(*address)) {
                    helpers_[*address] = std::make_unique<BoundSocket>(*address, 0, false);
                    listeners_.push_back({helpers_[*address].get(), nullptr});
                }
    }
}

// Device addresses are searched before helpers; returns nullptr when neither matches.
BoundSocket* Simulator::socketFor(std::uint32_t address) {
    for (auto& played : devices_)
        if (played->device->config().address == address)
            return played->socket.get();
    const auto helper = helpers_.find(address);
    return helper == helpers_.end() ? nullptr : helper->second.get();
}

void Simulator::logReceived(const Listener& listener, const Endpoint& from, int n,
                            const std::uint8_t* data, std::size_t length) {
    const Endpoint local = listener.socket->local();
    std::string line = "recv " +
                       (listener.played ? listener.played->device->name() : local.addressText()) +
                       " from " + endpointText(from) + " len=" + std::to_string(n) + " " +
                       headerText(data, length);
    // Marks datagrams that arrived on an other-port or helper socket rather than on port 2312.
    if (local.port != proto::kDevicePort)
        line += " to-port=" + std::to_string(local.port);
    if (!listener.played)
        line += " (no device)";
    log_.line(line);
}

void Simulator::receiveFrom(const Listener& listener, bool wait) {
    // One static buffer serves every receive; length is clamped to its size before the buffer is
    // read.
    static std::uint8_t buffer[65536];
    Endpoint from;
    // One datagram per wake-up: the wait is level-triggered, so a further one wakes it again
    // at once, and a lone datagram costs no second receive that would find nothing.
    const int n = listener.socket->receive(buffer, sizeof buffer, from, wait);
    // A receive that stop() ended is no datagram.
    if (n >= 0 && !stopped_) {
        const auto length = std::min(static_cast<std::size_t>(n), sizeof buffer);
        if (log_.enabled())
            logReceived(listener, from, n, buffer, length);
        // Datagrams on helper sockets, and those shorter than a header, are logged but not
        // answered.
        if (listener.played && length >= proto::kHeaderSize)
            dispatch(*listener.played, proto::getHeader(buffer).command,
                     listener.played->device->answer(buffer, length), from);
    }
}

void Simulator::dispatch(Played& played, std::uint16_t command, std::vector<Datagram> answers,
                         const Endpoint& to) {
    if (answers.empty())
        return;
    // Faults follow the request's command code, not the reply's.
    const ReplyFaults& f = played.device->config().faultsFor(command);
    // from takes precedence over other-port. The constructor gave every from address a socket, so
    // socketFor finds one here.
    BoundSocket* route = f.from        ? socketFor(*f.from)
                         : f.otherPort ? played.otherPort.get()
                                       : played.socket.get();
    std::vector<Outgoing> group;
    for (Datagram& answer : answers) {
        // The extra-from copy goes just before each of the device's own replies: answers A and B
        // give copyA, A, copyB, B.
        if (f.extraFrom)
            group.push_back({played.device->name(), socketFor(*f.extraFrom), to, answer});
        group.push_back({played.device->name(), route, to, std::move(answer)});
    }
    if (f.twice) {
        // The whole group repeats after itself, so A, B becomes A, B, A, B.
        const std::size_t once = group.size();
        for (std::size_t i = 0; i < once; ++i)
            group.push_back(group[i]);
    }
    // Holding alternates. With hold set and nothing held, this group is kept back. The device's
    // next reply group, for any command, finds held non-empty, goes out first and releases the
    // held group right after it.
    if (f.hold && played.held.empty()) {
        played.held = std::move(group);
        log_.line("held " + played.device->name() + " to " + endpointText(to) + " " +
                  headerText(played.held.back().bytes.data(), played.held.back().bytes.size()));
        return;
    }
    // A zero delay sends at once only when the queue is empty. Otherwise the group is queued as
    // due now, behind any entry whose time has already come.
    if (f.delayMs == 0 && pending_.empty()) {
        // Nothing waits to go before these: they go now, in their order.
        for (const Outgoing& out : group)
            send(out);
        for (const Outgoing& out : played.held)
            send(out);
    } else {
        // A held group shares the new group's due time and, by the multimap's insertion order,
        // follows it.
        const auto due = Clock::now() + std::chrono::milliseconds(f.delayMs);
        for (Outgoing& out : group)
            pending_.emplace(due, std::move(out));
        for (Outgoing& out : played.held)
            pending_.emplace(due, std::move(out));
    }
    // held is emptied on both paths, so the next group with hold set can be held again.
    played.held.clear();
}

void Simulator::send(const Outgoing& out) {
    const bool sent = out.socket->send(out.bytes.data(), out.bytes.size(), out.to);
    // errno is saved before logging, which may overwrite it.
    const int error = errno;
    if (log_.enabled())
        log_.line(std::string(sent ? "sent " : "send failed ") + out.device + " to " +
                  endpointText(out.to) + " from " + endpointText(out.socket->local()) +
                  " len=" + std::to_string(out.bytes.size()) + " " +
                  headerText(out.bytes.data(), out.bytes.size()) +
                  (sent ? "" : std::string(": ") + std::strerror(error)));
}

void Simulator::sendDue() {
    const auto now = Clock::now();
    while (!pending_.empty() && pending_.begin()->first <= now) {
        // The entry is moved out and erased before sending, so only entries still waiting remain
        // in the queue.
        const Outgoing out = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        send(out);
    }
}

int Simulator::pollTimeoutMs() const {
    // -1 lets poll wait without limit while nothing is queued.
    if (pending_.empty())
        return -1;
    // A reply due in 1.2 ms gives a 2 ms wait; an overdue one gives 0, so poll only checks the
    // sockets.
    const auto wait = pending_.begin()->first - Clock::now();
    if (wait <= Clock::duration::zero())
        return 0;
    // Rounded up, so that the wait never ends just before the reply is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

void Simulator::stop() {
    // The flag is set before the shutdowns, so receiveFrom drops whatever a shut-down receive
    // returns.
    stopped_ = true;
    for (const Listener& l : listeners_)
        l.socket->shutDown();
}

void Simulator::run() {
    std::vector<pollfd> fds;
    // fds[i] belongs to listeners_[i]; the readiness loop below relies on that.
    for (const Listener& l : listeners_)
        fds.push_back({l.socket->fd(), POLLIN, 0});
    while (!stopped_) {
        if (fds.size() == 1 && pending_.empty()) {
            // One socket and nothing to send later: the receive itself waits, one system call
            // per datagram instead of a poll and a receive.
            receiveFrom(listeners_.front(), true);
            continue;
        }
        const int ms = pollTimeoutMs();
        const int ready = ::poll(fds.data(), fds.size(), ms);
        // A signal that interrupts poll is not an error; the loop still sends due replies and
        // checks stopped_.
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (ready > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN)
                    receiveFrom(listeners_[i], false);
        // Runs after every poll, timeouts included, so queued replies leave once their time comes.
        sendDue();
    }
}

} // namespace zelk::sim
