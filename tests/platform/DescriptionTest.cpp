/*
 * Tests the text forms of plist values: formatDouble, and description of a value alone and inside
 * collections. Alone, text prints as it is. Inside a collection, text is quoted and escaped unless
 * it is all letters and digits, and every number except a non-negative integer is quoted, while
 * booleans print bare as 1 or 0. Dictionaries print their keys in sorted order, and each nesting
 * level adds four spaces of indent.
 */
#include "platform/Description.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;

TEST(DescriptionTest, FormatDoubleWritesSixDecimals)
{
    // Always fixed notation with six decimals: -0.0000004 rounds to -0.000000 and keeps its sign,
    // 2.5e-6 rounds up to 0.000003, and 1e20 prints every digit.
    const std::pair<double, const char*> cases[] = {
        {1617181920.75, "1617181920.750000"},
        {0, "0.000000"},
        {-0.0000004, "-0.000000"},
        {2.5e-6, "0.000003"},
        {1e20, "100000000000000000000.000000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(platform::formatDouble(value), text) << text;
    }
}

TEST(DescriptionTest, ValuesAlonePrintAsTheyAre)
{
    // Alone, a boolean prints as 1 or 0 and a real in its shortest form. Data prints as hex in
    // groups of four bytes, a null as (null), and an empty collection as its brackets on two
    // lines.
    const std::pair<PlistValue, const char*> cases[] = {
        {PlistValue("two words, \"quoted\""), "two words, \"quoted\""},
        {PlistValue(std::int64_t{-3}), "-3"},
        {PlistValue(true), "1"},
        {PlistValue(0.1), "0.1"},
        {PlistValue(1617181920.75), "1617181920.75"},
        {PlistValue(PlistData{0x0a, 0x0b, 0x0c, 0x0d, 0x0e}), "<0a0b0c0d 0e>"},
        {PlistValue(PlistData{}), "<>"},
        {PlistValue(), "(null)"},
        {PlistValue(PlistDictionary()), "{\n}"},
        {PlistValue(PlistArray()), "(\n)"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(platform::description(value), text) << text;
    }
}

TEST(DescriptionTest, TextsInCollectionsAreQuotedUnlessLettersAndDigits)
{
    // Quoted: empty text, a space, an underscore, a dot, a negative integer and any real. Quotes,
    // backslashes, \n, \t and \r get backslash escapes. Other control characters and non-ASCII
    // characters become \U and four hex digits of each UTF-16 unit, so U+1F600 becomes a surrogate
    // pair.
    const std::pair<PlistValue, const char*> cases[] = {
        {PlistValue("defaultProfile2"), "defaultProfile2"},
        {PlistValue(""), "\"\""},
        {PlistValue("a b"), "\"a b\""},
        {PlistValue("a_b"), "\"a_b\""},
        {PlistValue("1.1"), "\"1.1\""},
        {PlistValue("say \"hi\"\\\n\t\r"), "\"say \\\"hi\\\"\\\\\\n\\t\\r\""},
        {PlistValue("caf\u00e9 \u0639"), "\"caf\\U00e9 \\U0639\""},
        {PlistValue("\U0001F600\x01"), "\"\\Ud83d\\Ude00\\U0001\""},
        {PlistValue(std::int64_t{104}), "104"},
        {PlistValue(std::int64_t{-1}), "\"-1\""},
        {PlistValue(false), "0"},
        {PlistValue(2.5), "\"2.5\""},
        {PlistValue(std::numeric_limits<double>::max()), "\"1.7976931348623157e+308\""},
    };
    for (const auto& [value, text] : cases) {
        // Each value is wrapped in a one-element array, which prints the element on its own line
        // indented by four spaces.
        const PlistValue array(PlistArray{value});
        EXPECT_EQ(platform::description(array), std::string("(\n    ") + text + "\n)") << text;
    }
}

TEST(DescriptionTest, CollectionsNestWithSortedKeys)
{
    const PlistDictionary inner{{"b", std::int64_t{2}}, {"a", "x y"}};
    const PlistValue value(PlistDictionary{
        {"tokens", PlistDictionary()},
        {"list", PlistArray{std::int64_t{1}, PlistValue(inner), PlistArray()}},
        {"key with space", PlistData{0xff}},
        {"Zed", true},
    });
    // Sorting is by byte order, so the uppercase Zed comes first. A nested collection's opening
    // bracket carries its own level's indent after the key or the element indent. Its closing
    // bracket is indented to its own level.
    EXPECT_EQ(platform::description(value), "{\n"
                                            "    Zed = 1;\n"
                                            "    \"key with space\" = <ff>;\n"
                                            "    list =     (\n"
                                            "        1,\n"
                                            "                {\n"
                                            "            a = \"x y\";\n"
                                            "            b = 2;\n"
                                            "        },\n"
                                            "                (\n"
                                            "        )\n"
                                            "    );\n"
                                            "    tokens =     {\n"
                                            "    };\n"
                                            "}");
}

} // namespace
