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

} // namespace
