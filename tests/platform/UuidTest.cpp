#include "platform/Uuid.h"

#include "platform/Random.h"

#include <regex>

#include <gtest/gtest.h>

namespace {

TEST(UuidTest, LowerCaseVersionFourForm)
{
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto first = platform::randomUuidString();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, platform::randomUuidString());
}

TEST(UuidTest, AllBitsComeFromTheRandomSource)
{
    platform::ScopedRandomOverride ones([] { return 0xffffffffu; });
    EXPECT_EQ(platform::randomUuidString(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    platform::ScopedRandomOverride zeros([] { return 0u; });
    EXPECT_EQ(platform::randomUuidString(), "00000000-0000-4000-8000-000000000000");
}

} // namespace
