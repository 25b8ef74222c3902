/*
 * Checks that `qm::deviceTokenText` turns each byte of tokens of 32, 4, 33 and zero bytes into two
 * lowercase hex digits, in order, with nothing added or dropped.
 */
#include "app/delegate/DeviceToken.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Joins `part` `times` times. Zero or a negative count gives an empty string.
std::string repeated(std::string_view part, int times)
{
    std::string text;
    for (int index = 0; index < times; ++index) {
        text += part;
    }
    return text;
}

TEST(DeviceTokenTest, EveryByteBecomesTwoLowerCaseHexDigitsInOrder)
{
    std::vector<std::uint8_t> full(32);
    // Fills the bytes with 0xe0, 0xe1 up to 0xff, so every low digit 0 to f appears, with both e
    // and f as the high digit.
    std::iota(full.begin(), full.end(), std::uint8_t{0xe0});
    const struct {
        const char* name;
        std::vector<std::uint8_t> token;
        std::string text;
    } cases[] = {
        {"32 bytes", full, "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"},
        // Tokens of other lengths are written whole, never read past their end.
        {"4 bytes", {0x00, 0x0a, 0xb0, 0xff}, "000ab0ff"},
        {"33 bytes", std::vector<std::uint8_t>(33, 0x5a), repeated("5a", 33)},
        {"none", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::deviceTokenText(c.token), c.text) << c.name;
    }
}

} // namespace
