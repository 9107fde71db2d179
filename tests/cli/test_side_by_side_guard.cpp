// Uploads side by side: an exception in one device's upload ends that upload as a failure
// with its text, and leaves the others alone.
#include "progress_board.h"
#include "protocol.h"
#include "side_by_side_uploads.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace {

using zelk::UploadOutcome;
using zelk::cli::DeviceUpload;

// A stream whose second block cannot be read (the disk went away under it); the checksum
// pass before it reads in larger pieces and gets through.
class VanishingStream : public zelk::UploadStream {
  public:
    std::uint64_t size() const override { return 2000; }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        if (position_ == 512 && n == 512)
            throw std::runtime_error("Не удается прочитать файл \"firmware.bin\"");
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, 2000 - position_));
        std::fill(buffer, buffer + count, std::uint8_t{0x5A});
        position_ += count;
        return count;
    }

  private:
    std::uint64_t position_ = 0;
};

TEST(SideBySide, AnExceptionInOneUploadIsItsFailureAndTheOthersGoOn) {
    zelk::test::SimProcess sim;
    zelk::test::SimProcess other;
    std::vector<DeviceUpload> uploads;
    uploads.push_back({sim.address(), std::make_unique<VanishingStream>()});
    uploads.push_back(
        {other.address(), std::make_unique<zelk::MemoryStream>(std::vector<std::uint8_t>(700, 1))});
    std::ostringstream terminal;
    zelk::cli::ProgressBoard board(terminal, false, 80, {"first", "second"});
    const auto reports = zelk::cli::runSideBySide(std::move(uploads), zelk::proto::kCmdFirmware,
                                                  board, ".", zelk::Language::Russian);
    ASSERT_EQ(2u, reports.size());
    EXPECT_FALSE(reports[0].ok());
    EXPECT_EQ(UploadOutcome::SendFailed, reports[0].outcome);
    EXPECT_EQ(sim.address(), reports[0].ip);
    EXPECT_EQ("Не удается прочитать файл \"firmware.bin\"", reports[0].status);
    EXPECT_EQ("Не удается прочитать файл \"firmware.bin\"",
              zelk::cli::outcomeText(reports[0], zelk::Language::Russian));
    EXPECT_EQ(512u, reports[0].acknowledged);
    EXPECT_TRUE(reports[1].ok()) << reports[1].status;
    EXPECT_EQ(std::vector<std::uint8_t>(700, 1), other.storedBytes(0, zelk::proto::kCmdFirmware));
}

} // namespace
