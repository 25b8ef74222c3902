/*
 * Checks that browserText and browserTextIsRightToLeft follow the first preferred language in the
 * system facts. Only "ar" gives the Arabic texts and right-to-left. "fr", which has no table, and
 * any text outside the table both fall back to the English given.
 */
#include "browser-host/BrowserText.h"

#include "platform/System.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// All other facts keep their defaults; only the language varies.
platform::SystemFacts factsIn(std::string language)
{
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = std::move(language);
    return facts;
}

TEST(BrowserTextTest, TheWindowsWordsFollowTheInterfaceLanguage)
{
    const struct {
        const char* english;
        const char* arabic;
    } cases[] = {
        {"Quillmere Browser", "متصفح Quillmere"},
        {"Enter an address", "أدخل عنوانًا"},
        {"Enable %@", "تفعيل %@"},
        {"Quillmere Toolbar Button", "زر Quillmere في شريط الأدوات"},
        // Outside the table: the English text.
        {"Something else", "Something else"},
    };
    for (const char* language : {"en", "ar", "fr"}) {
        // The override lasts for one loop pass, so each language is checked on its own.
        const platform::ScopedSystemOverride system(factsIn(language));
        const bool arabic = std::string(language) == "ar";
        EXPECT_EQ(qm::browserTextIsRightToLeft(), arabic) << language;
        for (const auto& c : cases) {
            EXPECT_EQ(qm::browserText(c.english), arabic ? c.arabic : c.english)
                << language << ": " << c.english;
        }
    }
}

} // namespace
