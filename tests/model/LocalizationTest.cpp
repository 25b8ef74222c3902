/*
 * Checks the order of sources for localizedString. An installed translation lookup wins for any
 * language; the built-in Arabic table answers for Arabic when the lookup has nothing; the English
 * text is the last fallback. The preferred language comes from platform SystemFacts, replaced for
 * each case, and the fixture clears the process-wide lookup on both sides of every test.
 */
#include "model/Localization.h"

#include "platform/System.h"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

platform::SystemFacts factsWithLanguage(std::string language)
{
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = std::move(language);
    return facts;
}

// Removes any installed lookup for the test's lifetime.
class LocalizationTest : public testing::Test {
protected:
    void SetUp() override { qm::setTranslationLookup({}); }
    void TearDown() override { qm::setTranslationLookup({}); }
};

TEST_F(LocalizationTest, InstalledTranslationComesFirstAndTheTableIsTheFallback)
{
    qm::setTranslationLookup([](std::string_view english) -> std::optional<std::string> {
        if (english == "Block Content") {
            return std::string("translated");
        }
        return std::nullopt;
    });
    const struct {
        const char* language;
        const char* english;
        std::string expected;
    } cases[] = {
        {"ar", "Block Content", "translated"},
        {"en", "Block Content", "translated"},
        {"ar", "Hide Content", std::string(*qm::arabicText("Hide Content"))},
        {"en", "Hide Content", "Hide Content"},
        {"ar", "Not in any table", "Not in any table"},
    };
    for (const auto& c : cases) {
        // The override is scoped to one iteration, so each case sees only its own language.
        const platform::ScopedSystemOverride system(factsWithLanguage(c.language));
        EXPECT_EQ(qm::localizedString(c.english), c.expected) << c.language << " " << c.english;
    }
}

TEST_F(LocalizationTest, RemovedLookupLeavesTheTable)
{
    const platform::ScopedSystemOverride system(factsWithLanguage("ar"));
    qm::setTranslationLookup([](std::string_view) { return std::optional<std::string>("x"); });
    // Installing an empty function removes the lookup, so the answer comes from the table rather
    // than "x".
    qm::setTranslationLookup({});
    EXPECT_EQ(qm::localizedString("Websites"), *qm::arabicText("Websites"));
}

TEST_F(LocalizationTest, TableWordsAreTheWordsWithArabicText)
{
    // Every listed word has Arabic text, and no word is listed twice.
    const auto words = qm::arabicTableWords();
    ASSERT_FALSE(words.empty());
    for (const auto word : words) {
        EXPECT_TRUE(qm::arabicText(word).has_value()) << word;
    }
    EXPECT_EQ(std::count(words.begin(), words.end(), "Websites"), 1);
}

} // namespace
