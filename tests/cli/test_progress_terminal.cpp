// The progress bar: drawn on standard error when it is a terminal, never otherwise, and
// never mixed into the results on standard output.
#include "sim_process.h"
#include "temp_dir.h"
#include "web_folder.h"
#include "zelk_process.h"

#include <gtest/gtest.h>

namespace {

using namespace zelk::test;

class Progress : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes(dir.file("fw.bin"), patternBytes(60000, 9)); }
    TempDir dir;
};

TEST_F(Progress, IsDrawnPerDeviceOnATerminal) {
    // Slow replies, so that the bar is drawn more than once.
    SimProcess sim({"delay=2:3", "delay=2:3"});
    ZelkStart start{{"firmware", sim.address(0), sim.address(1), dir.file("fw.bin")}};
    start.terminal = true;
    start.columns = 90;
    const auto run = runZelk(start);
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_NE(std::string::npos, run.err.find("\x1b[2A")) << "redrawn in place";
    EXPECT_NE(std::string::npos, run.err.find(sim.address(0) + "  [")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("Передача данных"));
    EXPECT_NE(std::string::npos, run.err.find("100%"));
    for (const std::string& line : linesOf(run.err))
        EXPECT_LT(line.size(), 90u * 4) << "cut to the terminal's width";
    EXPECT_EQ(std::string::npos, run.out.find('\x1b')) << run.out;
    EXPECT_EQ(2u, linesOf(run.out).size()) << run.out;
}

TEST_F(Progress, IsNotDrawnWhenStandardErrorIsNotATerminal) {
    SimProcess sim({"delay=2:3"});
    const auto run = runZelk({"firmware", sim.address(), dir.file("fw.bin")});
    ASSERT_EQ(0, run.exitCode) << run.describe();
    EXPECT_EQ("", run.err);
}

} // namespace
