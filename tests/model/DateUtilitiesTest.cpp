#include "model/DateUtilities.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
