/*
 * Pins the upload texts of the status line to exact strings. These are the summary, with elapsed
 * time as mm:ss and a rate in kB/s where 1 kB is 1024 bytes, the sent-count text and the refusal
 * of an oversized upload. Each SummaryCase row is one call to uploadSummaryText.
 */
#include "block_upload.h"

#include <gtest/gtest.h>

namespace {

struct SummaryCase {
    std::uint64_t size;
    std::uint64_t elapsedMs;
    // Put between the whole and fractional parts of the rate; it may be a multi-byte UTF-8
    // character, as one row shows.
    const char* separator;
    const char* expected;
};

class UploadSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(UploadSummary, ReadsAsTheStatusLineShowsIt) {
    const SummaryCase& c = GetParam();
    EXPECT_EQ(c.expected, zelk::uploadSummaryText(c.size, c.elapsedMs, c.separator));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UploadSummary,
    ::testing::Values(SummaryCase{102400, 65000, ".", "Выполнено за 01:05 (1.54 kB/s)"},
                      SummaryCase{1048576, 5000, ".", "Выполнено за 00:05 (204.80 kB/s)"},
                      // The rate uses whole seconds, truncated, from one second on.
                      SummaryCase{1048576, 5999, ",", "Выполнено за 00:05 (204,80 kB/s)"},
                      SummaryCase{1048576, 1000, "٫", "Выполнено за 00:01 (1024٫00 kB/s)"},
                      // Within the first second the milliseconds give the rate.
                      SummaryCase{1048576, 500, ".", "Выполнено за 00:00 (2048.00 kB/s)"},
                      SummaryCase{512, 999, ",", "Выполнено за 00:00 (0,50 kB/s)"},
                      // No time at all counts as one millisecond; nothing divides by zero.
                      SummaryCase{1024, 0, ".", "Выполнено за 00:00 (1000.00 kB/s)"},
                      SummaryCase{0, 0, ".", "Выполнено за 00:00 (0.00 kB/s)"},
                      // Minutes get more digits from 100 on.
                      SummaryCase{6000 * 1024, 6000000, ".", "Выполнено за 100:00 (1.00 kB/s)"},
                      SummaryCase{33554432, 3599000, ".", "Выполнено за 59:59 (9.10 kB/s)"}));

// Both numbers are written without grouping or padding, zero included.
TEST(UploadTexts, CountsArePlainDecimals) {
    EXPECT_EQ("1024 из 20480", zelk::sentCountText(1024, 20480));
    EXPECT_EQ("0 из 0", zelk::sentCountText(0, 0));
    EXPECT_EQ("33554432 из 33554432", zelk::sentCountText(33554432, 33554432));
}

TEST(UploadTexts, RefusalNamesTheSizeAndTheLimit) {
    // 33554433 is one byte over the limit the text names, 33554432.
    EXPECT_EQ("Слишком большой объем данных: 33554433 байт, допустимо не более 33554432",
              zelk::tooLargeText(33554433));
}

} // namespace
