// The workers' guard: whatever the work throws ends it with a text in the status line.
#include "recording_sinks.h"
#include "worker_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One guarded run: name becomes the gtest name, returned is what runGuarded should return, and
// texts lists the status lines it should leave, in order.
struct GuardCase {
    const char* name;
    std::function<void()> work;
    bool returned;
    std::vector<std::string> texts;
};

class WorkerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(WorkerGuard, NoExceptionLeavesIt) {
    zelk::test::RecordingStatus status;
    bool result = false;
    // The fallback given here is the text the ThrowsANumber row expects.
    EXPECT_NO_THROW(result = zelk::runGuarded(status, "Ошибка передачи данных", GetParam().work));
    EXPECT_EQ(GetParam().returned, result);
    // texts is compared as a whole list, so a run that returns must add no status line.
    EXPECT_EQ(GetParam().texts, status.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Work, WorkerGuard,
    ::testing::Values(
        GuardCase{"Returns", [] {}, true, {}},
        GuardCase{"ThrowsAnError",
                  [] { throw std::runtime_error("Не удается открыть файл \"a.htm\""); },
                  false,
                  {"Не удается открыть файл \"a.htm\""}},
        GuardCase{"RunsOutOfMemory", [] { throw std::bad_alloc(); }, false, {"std::bad_alloc"}},
        // An object that is no std::exception carries no text: the worker's own one stands in.
        GuardCase{"ThrowsANumber", [] { throw 42; }, false, {"Ошибка передачи данных"}}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(WorkerGuard, TextsTheWorkShowedBeforeItThrewStay) {
    zelk::test::RecordingStatus status;
    // The text the work showed comes first and the thrown message is appended after it, and
    // runGuarded returns false.
    EXPECT_FALSE(zelk::runGuarded(status, "fallback", [&] {
        status.showStatus("512 из 2000");
        throw std::runtime_error("Ошибка чтения данных");
    }));
    EXPECT_EQ((std::vector<std::string>{"512 из 2000", "Ошибка чтения данных"}), status.texts);
}

} // namespace
