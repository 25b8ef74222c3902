#include "platform/Transliteration.h"

#include <gtest/gtest.h>

namespace {

TEST(TransliterationTest, LatinWithoutMarks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"حظر الإعلانات", "hzr alaʿlanat"},
        {"مرحبا", "mrhba"},
        {"Привет", "Privet"},
        {"Ünïcödé café", "Unicode cafe"},
        {"plain ascii 123", "plain ascii 123"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::plainLatin(text), expected) << text;
}

// ASCII is skipped, which is exact only because the transform leaves it
// alone: text with one letter more goes through the transform and keeps it.
TEST(TransliterationTest, AsciiComesBackAsItIs)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    EXPECT_EQ(platform::plainLatin(ascii), ascii);
    EXPECT_EQ(platform::plainLatin(ascii + "\u00e9"), ascii + "e");
    EXPECT_EQ(platform::plainLatin("\u00e9" + ascii), "e" + ascii);
}

} // namespace
