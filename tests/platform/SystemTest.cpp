/*
 * Tests the system facts and how each is found. The operating system version is parsed from text,
 * read from QUILLMERE_MACOS_VERSION with a default of 14.0.0, and used by version gates. The
 * preferred language comes from QUILLMERE_LANGUAGE and then the locale variables. Two further
 * facts have fixed defaults. ScopedSystemOverride replaces every fact while it lives.
 * ScopedEnvironment sets or unsets a variable and restores it at scope end, so each case sees only
 * the values it names.
 */
#include "platform/System.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using platform::OperatingSystemVersion;
using platform::SystemFacts;
using qmtest::ScopedEnvironment;

TEST(SystemTest, ParsesVersionTexts)
{
    // One to three dot-separated decimal parts are accepted, and missing parts are zero, so "11.4"
    // gives 11.4.0. Empty parts, a fourth part, letters, signs, a leading space or a number too
    // large all give nullopt rather than a partial result.
    const struct {
        const char* text;
        std::optional<OperatingSystemVersion> expected;
    } cases[] = {
        {"14", OperatingSystemVersion{14, 0, 0}},
        {"11.4", OperatingSystemVersion{11, 4, 0}},
        {"11.5.2", OperatingSystemVersion{11, 5, 2}},
        {"", std::nullopt},
        {"11.", std::nullopt},
        {".5", std::nullopt},
        {"11.5.2.1", std::nullopt},
        {"11.x", std::nullopt},
        {"-11", std::nullopt},
        {" 11", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = platform::parseOperatingSystemVersion(c.text);
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed && c.expected) {
            EXPECT_TRUE(*parsed == *c.expected) << c.text;
        }
    }
}

TEST(SystemTest, VersionComesFromTheEnvironmentElseDefaults)
{
    // An unset or unparsable variable falls back to 14.0.0, so a bad value is ignored rather than
    // reported.
    const struct {
        std::optional<std::string> variable;
        OperatingSystemVersion expected;
    } cases[] = {
        {std::nullopt, {14, 0, 0}},
        {"11.4", {11, 4, 0}},
        {"10.14.6", {10, 14, 6}},
        {"not a version", {14, 0, 0}},
    };
    for (const auto& c : cases) {
        ScopedEnvironment version("QUILLMERE_MACOS_VERSION", c.variable);
        EXPECT_TRUE(platform::operatingSystemVersion() == c.expected) << c.variable.value_or("-");
    }
}

TEST(SystemTest, VersionGates)
{
    ScopedEnvironment version("QUILLMERE_MACOS_VERSION", "11.4");
    // With 11.4 set, equal or lower versions pass, and a higher minor or major fails.
    EXPECT_TRUE(platform::isOperatingSystemAtLeastVersion({11, 0, 0}));
    EXPECT_TRUE(platform::isOperatingSystemAtLeastVersion({11, 4, 0}));
    EXPECT_FALSE(platform::isOperatingSystemAtLeastVersion({11, 5, 0}));
    EXPECT_FALSE(platform::isOperatingSystemAtLeastVersion({12, 0, 0}));
}

TEST(SystemTest, PreferredLanguageFromTheLocaleVariables)
{
    // LANGUAGE wins when not empty, using its first colon-separated entry, then LC_ALL,
    // LC_MESSAGES and LANG. The territory, codeset and @modifier are cut, so sr@latin gives sr. C
    // and POSIX name no language and give en, and an LC_ALL of C.UTF-8 still hides LANG.
    const struct {
        const char* name;
        std::optional<std::string> language;
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> lang;
        const char* expected;
    } cases[] = {
        {"none set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "en"},
        {"LANG", std::nullopt, std::nullopt, std::nullopt, "ar_EG.UTF-8", "ar"},
        {"LC_MESSAGES before LANG", std::nullopt, std::nullopt, "fr_FR.UTF-8", "ar_EG.UTF-8", "fr"},
        {"LC_ALL before LC_MESSAGES", std::nullopt, "de_DE", "fr_FR.UTF-8", std::nullopt, "de"},
        {"LANGUAGE first entry", "es:ar", "de_DE", std::nullopt, std::nullopt, "es"},
        {"empty LANGUAGE ignored", "", std::nullopt, std::nullopt, "ja_JP.UTF-8", "ja"},
        {"C locale names none", std::nullopt, "C.UTF-8", std::nullopt, "ar_EG.UTF-8", "en"},
        {"POSIX names none", std::nullopt, std::nullopt, std::nullopt, "POSIX", "en"},
        {"modifier", std::nullopt, std::nullopt, std::nullopt, "sr@latin", "sr"},
    };
    // Unset for the whole test, since it comes before every locale variable.
    const ScopedEnvironment interfaceLanguage("QUILLMERE_LANGUAGE", std::nullopt);
    for (const auto& c : cases) {
        ScopedEnvironment language("LANGUAGE", c.language);
        ScopedEnvironment lcAll("LC_ALL", c.lcAll);
        ScopedEnvironment lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnvironment lang("LANG", c.lang);
        EXPECT_EQ(platform::firstPreferredLanguage(), c.expected) << c.name;
    }
}

TEST(SystemTest, InterfaceLanguageVariableComesBeforeTheLocale)
{
    // LANGUAGE is fr_FR throughout. A usable QUILLMERE_LANGUAGE wins and is cut like a locale
    // name, so ar_EG.UTF-8 gives ar. An empty, C or unset value falls through to fr.
    const struct {
        std::optional<std::string> interfaceLanguage;
        const char* expected;
    } cases[] = {
        {"ar", "ar"}, {"en", "en"}, {"ar_EG.UTF-8", "ar"},
        {"", "fr"},   {"C", "fr"},  {std::nullopt, "fr"},
    };
    const ScopedEnvironment language("LANGUAGE", "fr_FR");
    for (const auto& c : cases) {
        ScopedEnvironment interfaceLanguage("QUILLMERE_LANGUAGE", c.interfaceLanguage);
        EXPECT_EQ(platform::firstPreferredLanguage(), c.expected)
            << c.interfaceLanguage.value_or("(unset)");
    }
}

TEST(SystemTest, DefaultsOfTheOtherFacts)
{
    // The values reported with no override in place.
    EXPECT_EQ(platform::safariServicesLevel(), 5);
    EXPECT_TRUE(platform::fullKeyboardAccess());
}

TEST(SystemTest, OverrideReplacesEveryFactAndIsRestored)
{
    // The override beats the environment: 12.0 is set, yet 11.5.0 is reported while the override
    // lives. Once it is destroyed, 12.0.0 and the default level of 5 return.
    ScopedEnvironment version("QUILLMERE_MACOS_VERSION", "12.0");
    {
        SystemFacts facts;
        facts.operatingSystemVersion = {11, 5, 0};
        facts.safariServicesLevel = 2;
        facts.fullKeyboardAccess = false;
        facts.firstPreferredLanguage = "ar";
        platform::ScopedSystemOverride override(facts);
        EXPECT_TRUE(platform::operatingSystemVersion() == (OperatingSystemVersion{11, 5, 0}));
        EXPECT_EQ(platform::safariServicesLevel(), 2);
        EXPECT_FALSE(platform::fullKeyboardAccess());
        EXPECT_EQ(platform::firstPreferredLanguage(), "ar");
    }
    EXPECT_TRUE(platform::operatingSystemVersion() == (OperatingSystemVersion{12, 0, 0}));
    EXPECT_EQ(platform::safariServicesLevel(), 5);
}

} // namespace
