// The device's side of the block uploads (commands 2 and 4): it checks the block numbering
// and the Block CRC, stores the stream and says what to answer to each block.
#pragma once

#include "device_config.h"
#include "sim_log.h"
#include "stream_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelk::sim {

using Datagram = std::vector<std::uint8_t>;

class UploadReceiver {
  public:
    // deviceName names the device in the log and in the stream files; storeDir empty: the
    // streams are checked and logged but not stored.
    UploadReceiver(std::string deviceName, std::string storeDir, const BlockFaults& faults,
                   SimLog& log);

    // Takes one block datagram (at least the 4-byte header); the answers to send, in order.
    std::vector<Datagram> takeBlock(const std::uint8_t* data, std::size_t length);

    // Forgets the streams in progress (the device restarts).
    void reset() { streams_.clear(); }

  private:
    struct Stream {
        bool open = false;
        bool ended = false; // a block shorter than 512 bytes came
        std::uint16_t next = 0;
        std::uint16_t expectedCrc = 0;
        std::uint16_t crc = 0;
        std::uint64_t bytes = 0;
        std::unique_ptr<StreamFile> file; // while blocks may still come
    };

    std::vector<Datagram> refuse(std::uint16_t command, std::uint16_t sequence,
                                 const std::string& reason, std::uint16_t errorCode);
    std::string filePath(std::uint16_t command) const;

    std::string name_;
    std::string storeDir_;
    const BlockFaults& faults_;
    SimLog& log_;
    std::map<std::uint16_t, Stream> streams_; // by command code
};

} // namespace zelk::sim
