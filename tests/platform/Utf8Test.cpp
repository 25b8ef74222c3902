#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, ValidityAndUtf16Length)
{
    struct Case {
        std::string_view text;
        bool valid;
        std::size_t units;
    };
    const Case cases[] = {
        {"", true, 0},
        {"abc", true, 3},
        {"\xC3\xBC", true, 1},         // ü
        {"\xF0\x9F\x98\x80", true, 2}, // an emoji: a surrogate pair
        {"\xC3", false, 1},            // cut short
        {"\xC0\xAF", false, 2},        // overlong
        {"\xED\xA0\x80", false, 3},    // an encoded surrogate
        {std::string_view("a\0b", 3), true, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::isValidUtf8(c.text), c.valid) << c.text;
        EXPECT_EQ(platform::utf16Length(c.text), c.units) << c.text;
    }
}

// A text cut to its first bytes ends between characters, never inside one.
TEST(Utf8Test, APrefixEndsBetweenCharacters)
{
    struct Case {
        std::string_view text;
        std::size_t maximumBytes;
        std::string_view prefix;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abc", 5, "abc"},
        {"abcd", 2, "ab"},
        {"a\xC3\xBC", 2, "a"},           // inside ü
        {"a\xC3\xBC", 3, "a\xC3\xBC"},   // after ü
        {"\xF0\x9F\x98\x80x", 3, ""},    // inside an emoji at the start
        {"ab\xF0\x9F\x98\x80", 5, "ab"}, // inside an emoji at the end
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::utf8Prefix(c.text, c.maximumBytes), c.prefix)
            << c.text << " cut to " << c.maximumBytes;
    }
}

} // namespace
