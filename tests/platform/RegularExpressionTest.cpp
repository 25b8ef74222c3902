/*
 * Checks that isValidRegularExpression, in case-insensitive mode, accepts well-formed patterns
 * including the empty one. It must reject an unbalanced group, an unclosed class, a leading
 * quantifier and a reversed repeat range.
 */
#include "platform/RegularExpression.h"

#include <gtest/gtest.h>

namespace {

using platform::RegexCase;

TEST(RegularExpressionTest, CompilerDecides)
{
    const std::pair<const char*, bool> cases[] = {
        {"^https?://([^:/]+\\.)?example\\.com[:/]", true},
        {"ads.*\\.js$", true},
        {"", true},
        {"(unclosed", false},
        {"[a-", false},
        {"*start", false},
        {"a{2,1}", false},
    };
    for (const auto& [pattern, valid] : cases)
        EXPECT_EQ(platform::isValidRegularExpression(pattern, RegexCase::insensitive), valid)
            << pattern;
}

} // namespace
