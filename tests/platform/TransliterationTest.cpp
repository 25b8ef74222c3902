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

} // namespace
