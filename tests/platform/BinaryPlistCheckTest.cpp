/*
 * Checks that binary plists with hostile shapes are refused with the matching reason, and that
 * damaged trailers count as malformed. Each table-driven case passes bytes from the hostile-plist
 * helpers to checkBinaryPlist, using kDepth as the limit. The same bytes also go to
 * PlistValue::fromBinary, which must agree with the check case by case. A last test shows that the
 * writer's own output passes the check and decodes back to the value written.
 */
#include "platform/BinaryPlistCheck.h"

#include "platform/PlistValue.h"
#include "support/HostilePlists.h"

#include <gtest/gtest.h>

namespace {

using platform::BinaryPlistRefusal;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// The check gets the same depth limit PlistValue keeps, so the check and the decoder judge each
// case alike.
constexpr int kDepth = PlistValue::kMaxDepth;

TEST(BinaryPlistCheckTest, HostileShapesAreRefusedWithTheirReason)
{
    // Per case, nullopt means the bytes pass; a refusal names the expected reason. As a worked
    // number, a 64 KiB leaf referenced 20,000 times would expand to 65,536 × 20,000 =
    // 1,310,720,000 bytes, which must be refused as tooLarge, while 16 bytes repeated 1,000 times
    // pass.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<BinaryPlistRefusal> expected;
    } cases[] = {
        // The dictionary is at depth 0, the arrays below it, the integer last.
        {"nested to the limit", qm::test::deeplyNestedPlist(kDepth - 1), std::nullopt},
        {"nested past the limit", qm::test::deeplyNestedPlist(kDepth), BinaryPlistRefusal::tooDeep},
        {"nested far past the stack", qm::test::deeplyNestedPlist(100'000),
         BinaryPlistRefusal::tooDeep},
        {"a leaf shared", qm::test::selfMultiplyingPlist(1), std::nullopt},
        {"an array shared", qm::test::selfMultiplyingPlist(2), BinaryPlistRefusal::sharedContainer},
        {"arrays multiplying", qm::test::selfMultiplyingPlist(64),
         BinaryPlistRefusal::sharedContainer},
        {"a small leaf repeated", qm::test::repeatedLeafPlist(16, 1000), std::nullopt},
        {"a large leaf repeated", qm::test::repeatedLeafPlist(64 * 1024, 20'000),
         BinaryPlistRefusal::tooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::checkBinaryPlist(c.bytes, kDepth), c.expected) << c.name;
        // The decoder may succeed only where the check passes, and must fail wherever the check
        // refuses.
        EXPECT_EQ(PlistValue::fromBinary(c.bytes).has_value(), !c.expected) << c.name;
    }
}

TEST(BinaryPlistCheckTest, ReferencesAndOffsetsOutsideTheFileAreMalformed)
{
    const auto valid = *PlistValue(PlistDictionary{{"key", PlistArray{1, "two"}}}).toBinary();
    ASSERT_EQ(platform::checkBinaryPlist(valid, kDepth), std::nullopt);
    // A binary plist ends in a 32-byte trailer: offset size at byte 6, reference size at 7, then
    // big-endian 8-byte fields ending at 15 (object count), 23 (top object) and 31 (offset table
    // offset). Each case below overwrites one of these bytes, the last byte of a field being its
    // lowest.
    const std::size_t trailer = valid.size() - 32;
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    } cases[] = {
        {"offset size zero", trailer + 6, 0},
        {"reference size nine", trailer + 7, 9},
        {"more objects than the table holds", trailer + 15, 0xFF},
        {"top object past the last", trailer + 23, 0xFF},
        {"table inside the header", trailer + 31, 2},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so one damaged byte never carries into the next case.
        auto damaged = valid;
        damaged[c.at] = c.value;
        EXPECT_EQ(platform::checkBinaryPlist(damaged, kDepth), BinaryPlistRefusal::malformed)
            << c.name;
    }
}

// A writer shares equal strings and numbers but never containers, so what
// this system writes always passes.
TEST(BinaryPlistCheckTest, ListsOfTheWriterPass)
{
    // Five hundred copies of one dictionary give many references to the same strings and numbers,
    // which the check must accept.
    const PlistDictionary rule{{"$class", "CustomRule"}, {"action", 1}, {"filter", ""}};
    const PlistValue value = PlistDictionary{
        {"rules", PlistArray(500, rule)},
        {"nested", PlistArray{PlistArray{PlistArray{}}, PlistArray{PlistArray{}}}},
    };
    const auto bytes = *value.toBinary();
    EXPECT_EQ(platform::checkBinaryPlist(bytes, kDepth), std::nullopt);
    // The bytes the check passed decode back to the very value that was written.
    EXPECT_EQ(PlistValue::fromBinary(bytes), value);
}

} // namespace
