/*
 * Tests that choosing a language loads translations for the program's own texts, the hub's texts
 * and Qt's texts, and sets the layout direction to match. Destroying the language object must
 * bring back English, left to right. Arabic is checked against the Arabic word table through
 * localized(), and every hub text must come out changed. Other languages keep the English keys and
 * the left-to-right layout.
 */
#include "app/shell/ApplicationLanguage.h"

#include "app/shell/QtLayoutDirection.h"
#include "model/Localization.h"
#include "support/qt/QtTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The texts the hub shows through localizedString().
const char* const kHubTexts[] = {
    "OK",
    "Delete",
    "Cancel",
    "Reloading Failed.",
    "Please try the last operation again. If the problem persists then one or more custom rules "
    "could have caused reloading to fail.",
    "Blocker extension not enabled.",
    "The blocker extension is not enabled.",
    "Quillmere's blocker extension must be enabled. Please enable the extension from Safari's "
    "preferences.",
    "Open Safari's Preferences",
    "Not Now",
    "The search could not be updated.",
    "Your rules are saved, but the search may not find them. It is filled again the next time "
    "Quillmere starts.",
    "The changes from iCloud could not all be saved.",
    "Your rules are kept. "
    "Quillmere tries again shortly, and keeps trying until the rest is saved.",
    "Your changes could not all be sent to iCloud.",
    "They are kept on this computer. "
    "Quillmere tries again in a moment, without a restart.",
    "Some changes could not be synced with iCloud.",
    "iCloud refused %@. What it refused is kept on this computer but is not synced.",
    "Your profiles and custom rules could not be prepared for iCloud sync.",
    "They are saved on this computer. They are sent to iCloud the next time Quillmere starts.",
};

TEST(ApplicationLanguageTest, AnArabicRunShowsArabicRightToLeft)
{
    {
        const qm::ApplicationLanguage arabic("ar");
        ASSERT_TRUE(arabic.hasTranslation());
        EXPECT_TRUE(arabic.isRightToLeft());
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        EXPECT_TRUE(qm::QtLayoutDirection().isRightToLeft());
        // Once the language is set, each of the three lookups, localized, translate under the
        // localization context and localizedString, returns Arabic.
        EXPECT_EQ(qm::localized("Block Ads"), QStringLiteral("حظر الإعلانات"));
        EXPECT_EQ(QCoreApplication::translate(qm::kLocalizationContext, "Hide Content"),
                  QStringLiteral("إخفاء محتوى"));
        EXPECT_EQ(qm::localizedString("Reloading Failed."), "فشلت إعادة التحميل.");
        // Qt's own texts come in Arabic too.
        EXPECT_EQ(QCoreApplication::translate("QProgressDialog", "Cancel"), QStringLiteral("ألغِ"));
    }
    // The Arabic language object ended with the scope above, so direction and texts must be back
    // to left-to-right English.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(qm::QtLayoutDirection().isRightToLeft());
    EXPECT_EQ(qm::localized("Block Ads"), QStringLiteral("Block Ads"));
    EXPECT_EQ(qm::localizedString("Reloading Failed."), "Reloading Failed.");
}

TEST(ApplicationLanguageTest, TheWaitingTextsHaveOneArabicSpellingEach)
{
    const qm::ApplicationLanguage arabic("ar");
    // The detail pane's and the popover's reloading texts differ in English
    // by a blank; in Arabic they are one text.
    EXPECT_EQ(qm::localized("Reloading..."), QStringLiteral("جارٍ إعادة التحميل…"));
    // Both spellings map to the one Arabic text, so changing either English key means keeping the
    // pair in step.
    EXPECT_EQ(qm::localized("Reloading ..."), QStringLiteral("جارٍ إعادة التحميل…"));
    EXPECT_EQ(qm::localized("Please wait ..."), QStringLiteral("يرجى الانتظار…"));
}

TEST(ApplicationLanguageTest, EveryCoreTextHasATranslationThatAgreesWithTheTable)
{
    const qm::ApplicationLanguage arabic("ar");
    // Each table word's localized text must equal the table's own Arabic. arabicText's result is
    // dereferenced, so every word the table lists must have an entry.
    for (const auto word : qm::arabicTableWords()) {
        const std::string english(word);
        EXPECT_EQ(qm::localized(english.c_str()).toStdString(), *qm::arabicText(word)) << english;
    }
    // A hub text equal to its English key has no Arabic, so both lookups must differ from it. The
    // wording itself is not checked here.
    for (const char* text : kHubTexts) {
        EXPECT_NE(qm::localized(text), QString::fromUtf8(text)) << text;
        EXPECT_NE(qm::localizedString(text), text) << text;
    }
}

TEST(ApplicationLanguageTest, OtherLanguagesKeepTheEnglishKeysLeftToRight)
{
    // Each language object ends with its iteration, so French is set up from the state English
    // left. Neither language changes the direction, and both return Block Ads as its English key.
    for (const char* language : {"en", "fr"}) {
        const qm::ApplicationLanguage other(language);
        EXPECT_FALSE(other.isRightToLeft()) << language;
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << language;
        EXPECT_EQ(qm::localized("Block Ads"), QStringLiteral("Block Ads")) << language;
    }
}

} // namespace
