/*
 * Tests the date helpers against a clock override: the current timestamp and whether a time plus
 * an offset has passed, parsing RFC 3339 text, and the one shared internet date formatter, made
 * once across threads, with a fixed locale and zero offset from GMT, that tries its formats in
 * turn.
 */
#include "model/DateUtilities.h"

#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Passed means strictly later than the time plus the offset: at 1000, 900 + 100 has not passed,
// and at 1000.001 it has; an offset of 0 from now has not passed either.
TEST(DateUtilitiesTest, TimestampPassesOnlyAfterTheOffset)
{
    double now = 1000.0;
    platform::ScopedClockOverride clock([&] { return now; });
    EXPECT_DOUBLE_EQ(qm::currentTimestamp(), 1000.0);
    EXPECT_FALSE(qm::checkTimestampPassed(900.0, 100.0));
    EXPECT_FALSE(qm::checkTimestampPassed(950.0, 100.0));
    now = 1000.001;
    EXPECT_TRUE(qm::checkTimestampPassed(900.0, 100.0));
    EXPECT_FALSE(qm::checkTimestampPassed(now, 0.0));
}

TEST(DateUtilitiesTest, Rfc3339)
{
    const double march4 = 1614834367.0; // 2021-03-04T05:06:07Z
    // Lowercase "t" and "z", fractions and offsets with or without a colon are accepted, and text
    // with no offset counts as GMT; a "+02:00" offset subtracts 7200 seconds. A date alone, month
    // 13, trailing text and empty text give nothing.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2021-03-04T05:06:07Z", march4},
        {"2021-03-04t05:06:07z", march4},
        {"2021-03-04T05:06:07.250+02:00", march4 - 7200 + 0.25},
        {"2021-03-04T05:06:07-08:00", march4 + 8 * 3600},
        {"2021-03-04T05:06:07+0530", march4 - 5.5 * 3600},
        {"2021-03-04T05:06:07", march4},
        {"2021-03-04", std::nullopt},
        {"2021-13-04T05:06:07Z", std::nullopt},
        {"2021-03-04T05:06:07Z trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto date = qm::dateFromRFC3339String(std::string_view(text));
        ASSERT_EQ(date.has_value(), expected.has_value()) << text;
        if (date) {
            EXPECT_DOUBLE_EQ(*date, *expected) << text;
        }
    }
    EXPECT_EQ(qm::dateFromRFC3339String(std::nullopt), std::nullopt);
}

TEST(DateUtilitiesTest, OneInternetDateFormatterMadeOnceForEveryThread)
{
    constexpr int kThreads = 8;
    // The latch releases all eight threads together, so they race for the first call; each must
    // get the same formatter.
    std::latch start(kThreads);
    std::vector<const qm::InternetDateFormatter*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = &qm::getInternetDateFormatter();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto& formatter = qm::getInternetDateFormatter();
    for (const auto* each : seen) {
        EXPECT_EQ(each, &formatter);
    }
    EXPECT_EQ(formatter.localeIdentifier(), "en_US_POSIX");
    EXPECT_EQ(formatter.secondsFromGMT(), 0);
}

TEST(DateUtilitiesTest, InternetDateFormatterTriesItsFormatsInOrder)
{
    const auto& formatter = qm::getInternetDateFormatter();
    // Formats are tried in order, and the first that reads the whole text gives the result; no
    // formats give nothing.
    const std::u16string_view dayThenTime[] = {u"yyyy'-'MM'-'dd", u"yyyy'-'MM'-'dd HH':'mm"};
    EXPECT_EQ(formatter.dateFromString(u"1970-01-02", dayThenTime), 86400.0);
    EXPECT_EQ(formatter.dateFromString(u"1970-01-02 01:00", dayThenTime), 90000.0);
    // A format that reads only the start of the text does not count.
    EXPECT_EQ(formatter.dateFromString(u"1970-01-02 01:00", std::span(dayThenTime, 1)),
              std::nullopt);
    EXPECT_EQ(formatter.dateFromString(u"", dayThenTime), std::nullopt);
    EXPECT_EQ(formatter.dateFromString(u"1970-01-02", {}), std::nullopt);
}

} // namespace
