/*
 * Tests the label tables of the blocker enums and the mapping from URL-format menu positions.
 * label returns an optional that is empty for any value outside its table. rawValue gives back any
 * integer cast into these enums, including 1 << 40, so out-of-table values are kept, not clamped.
 */
#include "model/BlockerTypes.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::FilterInfo;

TEST(BlockerTypesTest, ActionLabels)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "Block Content"},  {2, "Hide Content"},  {3, "Allow Websites"},  {4, "Strip Cookies"},
        {5, "Block Websites"}, {6, "Allow Content"}, {7, "Secure Websites"}, {8, "Secure Content"}};
    for (const auto& [raw, text] : cases)
        EXPECT_EQ(qm::label(static_cast<BlockerAction>(raw)), text) << raw;
    // Only 1 to 8 have action labels; 0, 9 and -1 give none.
    for (const std::int64_t raw : {0, 9, -1})
        EXPECT_FALSE(qm::label(static_cast<BlockerAction>(raw)).has_value()) << raw;
}

TEST(BlockerTypesTest, DomainTypeLabels)
{
    EXPECT_EQ(qm::label(BlockerDomainType::specifiedWebsites), "The specified websites");
    EXPECT_EQ(qm::label(BlockerDomainType::exceptWebsites),
              "All websites except the specified websites");
    EXPECT_EQ(qm::label(BlockerDomainType::allWebsites), "All websites");
    // Only the three named domain types have labels; 0, 4, 5, 6 and -3 give none.
    for (const std::int64_t raw : {4, 5, 0, 6, -3})
        EXPECT_FALSE(qm::label(static_cast<BlockerDomainType>(raw)).has_value()) << raw;
}

TEST(BlockerTypesTest, FilterInfoLabels)
{
    EXPECT_EQ(qm::label(FilterInfo::contains), "URL contains the filter");
    EXPECT_EQ(qm::label(FilterInfo::startsWith), "URL starts with the filter");
    EXPECT_EQ(qm::label(FilterInfo::endsWith), "URL ends with the filter");
    // anyURL is a named value yet has no label, like the raw value 0.
    EXPECT_FALSE(qm::label(FilterInfo::anyURL).has_value());
    EXPECT_FALSE(qm::label(static_cast<FilterInfo>(0)).has_value());
}

TEST(BlockerTypesTest, UrlFormatMenuPositions)
{
    // Positions 0, 1 and 2 give contains, startsWith and endsWith; any other position, such as 3,
    // -1 or 100, falls back to contains.
    const std::pair<std::int64_t, FilterInfo> cases[] = {
        {0, FilterInfo::contains}, {1, FilterInfo::startsWith}, {2, FilterInfo::endsWith},
        {3, FilterInfo::contains}, {-1, FilterInfo::contains},  {100, FilterInfo::contains}};
    for (const auto& [position, value] : cases)
        EXPECT_EQ(qm::filterInfoForMenuPosition(position), value) << position;
}

TEST(BlockerTypesTest, ValuesOutsideTheTablesAreKept)
{
    for (const std::int64_t raw :
         {std::int64_t{0}, std::int64_t{9}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_EQ(qm::rawValue(static_cast<BlockerAction>(raw)), raw);
        EXPECT_EQ(qm::rawValue(static_cast<qm::BlockerType>(raw)), raw);
        EXPECT_EQ(qm::rawValue(static_cast<qm::CustomRuleType>(raw)), raw);
    }
}

} // namespace
