/*
 * Tests the archived application state through its file. A test builds an archive from defaults
 * with currentArchive, edits its plist dictionary, writes it at file() with writeArchive, then
 * reopens it through AppState::open and inspects snapshot(). Decoding fills fields that older
 * archives lack, update changes only memory until saveData writes the file, and a file that cannot
 * be read is moved aside and replaced. ScopedSystemOverride fixes the operating-system version and
 * the first preferred language that the language defaults and helpers read. Other tests check that
 * saves from several threads always leave one readable file, and that the shared instance lives
 * under the home.
 */
#include "app/state/AppState.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "rules/BuiltInRuleStats.h"
#include "support/HostilePlists.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using platform::PlistValue;
using qm::AppState;
using qm::AppStateData;

// Read once at static initialisation and dereferenced unchecked; first-run and upgrade cases
// compare decoded version and build against these values.
const std::string kBundleVersion =
    *platform::Bundle::infoDictionaryValue("CFBundleShortVersionString");
const std::string kBundleBuild = *platform::Bundle::infoDictionaryValue("CFBundleVersion");

// Only the OS version and first preferred language are set; every other fact keeps its default, so
// a ScopedSystemOverride built from this changes just what the language defaults depend on.
platform::SystemFacts factsFor(platform::OperatingSystemVersion version, std::string language)
{
    platform::SystemFacts facts;
    facts.operatingSystemVersion = version;
    facts.firstPreferredLanguage = std::move(language);
    return facts;
}

// -1 stands for both a missing key and a value with no integer reading, so a check expecting 0 or
// 1 fails on either instead of passing by accident.
std::int64_t integerAt(const PlistDictionary& dictionary, std::string_view key)
{
    const auto* value = dictionary.find(key);
    return value ? value->integerValue().value_or(-1) : -1;
}

// Falls back to a shared empty dictionary when the key is absent or holds another type, so callers
// can compare or iterate without null checks; the returned reference stays valid because kNone is
// static.
const PlistDictionary& dictionaryAt(const PlistDictionary& dictionary, std::string_view key)
{
    static const PlistDictionary kNone;
    const auto* value = dictionary.find(key);
    const auto* nested = value ? value->get<PlistDictionary>() : nullptr;
    return nested ? *nested : kNone;
}

// The codes switched on in the preference "languages".
std::vector<std::string> languagesOn(const AppStateData& data)
{
    std::vector<std::string> codes;
    for (const auto& [code, value] : dictionaryAt(data.preferences, "languages")) {
        // A code counts as on when its value reads as a nonzero integer; a value with no integer
        // reading counts as off. Codes come out in the dictionary's iteration order.
        if (value.integerValue().value_or(0) != 0) {
            codes.push_back(code);
        }
    }
    return codes;
}

class AppStateTest : public testing::Test {
protected:
    // Lives in a '.Data' folder of the temporary home; the first-run test relies on open creating
    // that folder, while writeArchive creates it itself.
    std::filesystem::path file() const { return m_home.path() / ".Data" / "state"; }

    void writeArchive(const PlistDictionary& fields) const
    {
        // The folder is made before writing so a case that starts from an empty home can still
        // write its archive; an ASSERT failing here ends only this helper, not the calling test.
        std::filesystem::create_directories(file().parent_path());
        ASSERT_TRUE(platform::replaceFileContents(file(), *PlistValue(fields).toBinary()));
    }

    // An archive as this build writes it, with `edit` applied.
    PlistDictionary currentArchive() const
    {
        // Starts from the defaults with a fixed identifier, so a test can tell a decoded
        // identifier from a freshly generated one; the archiver's value is unwrapped as the top
        // dictionary that cases edit key by key.
        AppStateData data = AppStateData::defaults();
        data.identifier = "stored-identifier";
        auto fields = platform::KeyedArchiver::archivedValue(data);
        return *fields.get<PlistDictionary>();
    }

    qmtest::TempDir m_home;
};

TEST_F(AppStateTest, FirstRunWritesAFreshStateAtOnce)
{
    // The file exists right after open, before any saveData: a first run writes its fresh state at
    // once.
    const auto state = AppState::open(file());
    ASSERT_TRUE(std::filesystem::exists(file()));
    const auto data = state->snapshot();
    EXPECT_TRUE(data.installed);
    EXPECT_FALSE(data.updated);
    // Thirty-six characters of lowercase hex and dashes, the length and alphabet of a UUID string.
    EXPECT_TRUE(std::regex_match(data.identifier, std::regex("[0-9a-f-]{36}"))) << data.identifier;
    EXPECT_EQ(data.version, kBundleVersion);
    EXPECT_EQ(data.build, kBundleBuild);
    EXPECT_EQ(data.activeProfileID, "defaultProfile");
    // A fresh state starts its profile counter at 2, unlike an archive that lacks the counter,
    // which decodes to 0.
    EXPECT_EQ(data.profilesCounter, 2);
    EXPECT_EQ(data.exportOption, 1);
    EXPECT_EQ(data.rated, 0);
    EXPECT_EQ(data.deviceToken, "");
    EXPECT_FALSE(data.reload);
    EXPECT_EQ(integerAt(data.preferences, "sidebarAppearance"), 1);
    EXPECT_EQ(integerAt(data.preferences, "stateProfiles"), 1);
    EXPECT_EQ(integerAt(data.preferences, "preference"), 1);
    EXPECT_EQ(integerAt(data.preferences, "importNames"), 1);
    EXPECT_EQ(integerAt(data.preferences, "syncStatus"), 0);
    EXPECT_FALSE(data.preferences.contains("lockStatus"));
    EXPECT_EQ(dictionaryAt(data.preferences, "languages").size(),
              qm::AppStateData::languageCodes.size());
    EXPECT_EQ(data.crCounter, (PlistDictionary{{"defaultProfile", 1}}));
    EXPECT_EQ(dictionaryAt(data.restoration, "crSelection"),
              (PlistDictionary{{"defaultProfile", ""}}));
    EXPECT_EQ(integerAt(data.restoration, "currentScene"), 1);
    EXPECT_EQ(integerAt(data.cloud, "status"), 1);
    EXPECT_FALSE(data.cloud.contains("userID"));
    // The English built-in rules of each family of this build, one rule per web resource.
    const auto& counts = qm::kBuiltInRuleCounts;
    // Web-resource families each count a single rule, while the other families take their counts
    // from kBuiltInRuleCounts in this fixed order.
    EXPECT_EQ(dictionaryAt(data.rules, "stats"), (PlistDictionary{{"atAds", counts[0]},
                                                                  {"atAdHide", counts[1]},
                                                                  {"atTracking", counts[2]},
                                                                  {"smMedia", counts[3]},
                                                                  {"smMediaHide", counts[4]},
                                                                  {"smBanner", counts[5]},
                                                                  {"smBannerHide", counts[6]},
                                                                  {"wrImages", 1},
                                                                  {"wrMedia", 1},
                                                                  {"wrScripts", 1},
                                                                  {"wrStylesheets", 1},
                                                                  {"wrSVGs", 1}}));
}

TEST_F(AppStateTest, SavedStateReopensAsItWasExceptTheRulesTable)
{
    auto state = AppState::open(file());
    // These changes live in memory only; the open right after this block still reads the first
    // run's rated value of 0.
    state->update([](AppStateData& data) {
        data.rated = 1;
        data.deviceToken = "token";
        data.exportOption = 3;
        data.profilesCounter = 7;
        data.reload = true;
        data.installTimestamp = 1617181920.75;
        data.activeProfileID = "a1b2c3d4e5";
        data.preferences.set("syncStatus", 1);
        data.customRuleSelection().set("a1b2c3d4e5", "0a0b0c0d0e");
        data.crCounter.set("a1b2c3d4e5", 12);
        data.cloud.set("userID", "_user");
        // The emptied stats are saved like the rest, yet the reopened rules equal the defaults'
        // rules, as the last check shows.
        data.rules.set("stats", PlistDictionary());
    });
    EXPECT_EQ(AppState::open(file())->snapshot().rated, 0); // nothing is saved implicitly
    state->saveData();
    const auto saved = state->snapshot();

    const auto reopened = AppState::open(file())->snapshot();
    // Version and build stored by this build match the bundle, so the reopened state is neither a
    // fresh install nor an update and has no previous version.
    EXPECT_FALSE(reopened.installed);
    EXPECT_FALSE(reopened.updated);
    EXPECT_FALSE(reopened.fromVersion.has_value());
    EXPECT_EQ(reopened.identifier, saved.identifier);
    EXPECT_EQ(reopened.rated, 1);
    EXPECT_EQ(reopened.deviceToken, "token");
    EXPECT_EQ(reopened.exportOption, 3);
    EXPECT_EQ(reopened.profilesCounter, 7);
    EXPECT_TRUE(reopened.reload);
    EXPECT_EQ(reopened.installTimestamp, 1617181920.75);
    EXPECT_EQ(reopened.activeProfileID, "a1b2c3d4e5");
    EXPECT_EQ(reopened.restoration, saved.restoration);
    EXPECT_EQ(reopened.crCounter, saved.crCounter);
    EXPECT_EQ(reopened.cloud, saved.cloud);
    // True because syncStatus was set to 1 before the save.
    EXPECT_TRUE(reopened.checkCloudStatus());
    EXPECT_EQ(reopened.rules, AppStateData::defaults().rules);
}

TEST_F(AppStateTest, DecodingFillsTheGapsOfOlderArchives)
{
    // English on 14.0 for every case, so the languages rebuilt for a missing preference all stay
    // off.
    platform::ScopedSystemOverride system(factsFor({14, 0, 0}, "en"));
    struct Case {
        const char* name;
        std::function<void(PlistDictionary&)> edit;
        std::function<void(const AppStateData&)> check;
    };
    // Edits the nested preferences dictionary in place; find is dereferenced unchecked, so this is
    // used only on archives from currentArchive, which carry preferences.
    const auto editPreferences = [](PlistDictionary& fields,
                                    const std::function<void(PlistDictionary&)>& edit) {
        auto* preferences = fields.find("preferences")->get<PlistDictionary>();
        edit(*preferences);
    };
    // Each case edits a current archive and checks what decoding made of the gap, such as an
    // exportOption of 0 becoming 1 while a stored 2 is kept.
    const Case cases[] = {
        {"same version and build", [](PlistDictionary&) {},
         [](const AppStateData& data) {
             EXPECT_FALSE(data.updated);
             EXPECT_EQ(data.identifier, "stored-identifier");
         }},
        {"missing version and build",
         [](PlistDictionary& fields) {
             fields.remove("version");
             fields.remove("build");
         },
         [](const AppStateData& data) {
             // With neither version nor build stored, the archive is taken as coming from version
             // 1.0 build 1, marked updated, and moved to the bundle's version and build.
             EXPECT_TRUE(data.updated);
             EXPECT_EQ(data.fromVersion, "1.0");
             EXPECT_EQ(data.fromBuild, "1");
             EXPECT_EQ(data.version, kBundleVersion);
             EXPECT_EQ(data.build, kBundleBuild);
         }},
        {"missing build only", [](PlistDictionary& fields) { fields.remove("build"); },
         [](const AppStateData& data) {
             // The stored version is kept as fromVersion while the missing build alone is taken as
             // build 1, which is still enough to mark an update.
             EXPECT_TRUE(data.updated);
             EXPECT_EQ(data.fromVersion, kBundleVersion);
             EXPECT_EQ(data.fromBuild, "1");
         }},
        {"other build", [](PlistDictionary& fields) { fields.set("build", "99"); },
         [](const AppStateData& data) {
             EXPECT_TRUE(data.updated);
             EXPECT_EQ(data.fromBuild, "99");
             EXPECT_EQ(data.build, kBundleBuild);
         }},
        {"missing sidebarAppearance",
         [&](PlistDictionary& fields) {
             editPreferences(fields, [](PlistDictionary& p) { p.remove("sidebarAppearance"); });
         },
         [](const AppStateData& data) {
             // A missing sidebarAppearance decodes to 2, while the 1 stored by the current archive
             // is kept, as the next case shows.
             EXPECT_EQ(integerAt(data.preferences, "sidebarAppearance"), 2);
         }},
        {"stored sidebarAppearance", [](PlistDictionary&) {},
         [](const AppStateData& data) {
             EXPECT_EQ(integerAt(data.preferences, "sidebarAppearance"), 1);
         }},
        {"exportOption 0", [](PlistDictionary& fields) { fields.set("exportOption", 0); },
         [](const AppStateData& data) { EXPECT_EQ(data.exportOption, 1); }},
        {"exportOption 2", [](PlistDictionary& fields) { fields.set("exportOption", 2); },
         [](const AppStateData& data) { EXPECT_EQ(data.exportOption, 2); }},
        {"missing counters and install time",
         [](PlistDictionary& fields) {
             fields.remove("profilesCounter");
             fields.remove("crCounter");
             fields.remove("installTimestamp");
             fields.remove("rated");
         },
         [](const AppStateData& data) {
             // Absent counters decode to 0 rather than to the fresh state's 2, while crCounter
             // takes the default profile's entry of 1.
             EXPECT_EQ(data.profilesCounter, 0);
             EXPECT_EQ(data.crCounter, (PlistDictionary{{"defaultProfile", 1}}));
             EXPECT_EQ(data.installTimestamp, 0);
             EXPECT_EQ(data.rated, 0);
         }},
        {"missing languages",
         [&](PlistDictionary& fields) {
             editPreferences(fields, [](PlistDictionary& p) { p.remove("languages"); });
         },
         [](const AppStateData& data) {
             EXPECT_EQ(dictionaryAt(data.preferences, "languages").size(),
                       qm::AppStateData::languageCodes.size());
             // Every code is present again but off, because the fixed system is English.
             EXPECT_TRUE(languagesOn(data).empty());
         }},
        {"missing syncStatus and lock keys",
         [&](PlistDictionary& fields) {
             editPreferences(fields, [](PlistDictionary& p) { p.remove("syncStatus"); });
         },
         [](const AppStateData& data) {
             EXPECT_EQ(integerAt(data.preferences, "syncStatus"), 0);
             // With neither lock key stored, both are added: lockStatus as 0 and lockHash as an
             // empty string.
             EXPECT_EQ(integerAt(data.preferences, "lockStatus"), 0);
             EXPECT_EQ(*data.preferences.find("lockHash"), PlistValue(""));
         }},
        {"one lock key present",
         [&](PlistDictionary& fields) {
             // With lockHash present, decoding does not add lockStatus beside it.
             editPreferences(fields, [](PlistDictionary& p) { p.set("lockHash", "h"); });
         },
         [](const AppStateData& data) { EXPECT_FALSE(data.preferences.contains("lockStatus")); }},
        {"missing dictionaries and strings",
         [](PlistDictionary& fields) {
             for (const auto* key : {"preferences", "restoration", "cloud", "identifier",
                                     "deviceToken", "activeProfileID", "reload"}) {
                 fields.remove(key);
             }
         },
         [](const AppStateData& data) {
             // Dictionaries return to the defaults' values and activeProfileID to the default
             // profile, but a missing identifier decodes as empty instead of getting a new one.
             const auto defaults = AppStateData::defaults();
             EXPECT_EQ(data.restoration, defaults.restoration);
             EXPECT_EQ(integerAt(data.preferences, "sidebarAppearance"), 1);
             EXPECT_EQ(integerAt(data.preferences, "lockStatus"), 0);
             EXPECT_EQ(data.identifier, "");
             EXPECT_EQ(data.deviceToken, "");
             EXPECT_EQ(data.activeProfileID, "defaultProfile");
             EXPECT_FALSE(data.reload);
             EXPECT_EQ(integerAt(data.cloud, "status"), 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = currentArchive();
        // Each case starts from a new current archive, so edits never carry over from the case
        // before.
        c.edit(fields);
        writeArchive(fields);
        const auto data = AppState::open(file())->snapshot();
        // Every case reopens an existing file, so none counts as a fresh install.
        EXPECT_FALSE(data.installed);
        c.check(data);
    }
}

TEST_F(AppStateTest, MissingLanguagesSwitchArabicOnForArabicUsersFrom11_5)
{
    const struct {
        platform::OperatingSystemVersion version;
        const char* language;
        std::vector<std::string> expected;
    } cases[] = {
        {{11, 5, 0}, "ar", {"ar"}},
        {{14, 0, 0}, "ar", {"ar"}},
        {{11, 4, 0}, "ar", {}},
        {{14, 0, 0}, "en", {}},
    };
    // Arabic is switched on only for an Arabic first language on 11.5 or later; 11.4, or English
    // on 14.0, leaves every code off.
    for (const auto& c : cases) {
        platform::ScopedSystemOverride system(factsFor(c.version, c.language));
        auto fields = currentArchive();
        // Removing languages makes the decoder rebuild them from the overridden system facts.
        fields.find("preferences")->get<PlistDictionary>()->remove("languages");
        writeArchive(fields);
        EXPECT_EQ(languagesOn(AppState::open(file())->snapshot()), c.expected) << c.language;
    }
}

TEST_F(AppStateTest, ResetLanguagePreferences)
{
    const struct {
        platform::OperatingSystemVersion version;
        const char* language;
        bool leaveAllOff;
        std::vector<std::string> expected;
    } cases[] = {
        {{11, 5, 0}, "ar", false, {"ar"}},
        {{11, 4, 0}, "ar", false, {}},
        {{14, 0, 0}, "ar", true, {}},
        {{14, 0, 0}, "es", false, {}},
    };
    for (const auto& c : cases) {
        platform::ScopedSystemOverride system(factsFor(c.version, c.language));
        // Built straight from defaults, not through open, so no file is read or written.
        AppState state(file(), AppStateData::defaults());
        // French and German are switched on first so the reset is seen to clear codes it did not
        // choose.
        state.update([](AppStateData& data) {
            auto* languages = data.preferences.find("languages")->get<PlistDictionary>();
            languages->set("fr", true);
            languages->set("de", 1);
        });
        // Passing true keeps Arabic off even on 14.0 with an Arabic first language, where false
        // would switch it on as on 11.5.
        state.resetLanguagePreferences(c.leaveAllOff);
        EXPECT_EQ(languagesOn(state.snapshot()), c.expected) << c.language;
    }
}

TEST_F(AppStateTest, ActiveLanguageRuleSet)
{
    platform::ScopedSystemOverride system(factsFor({14, 0, 0}, "en"));
    const struct {
        const char* name;
        PlistDictionary languages;
        const char* expected;
    } cases[] = {
        {"English only", {{"ar", false}, {"es", false}}, "(1)"},
        {"Arabic and Spanish", {{"ar", true}, {"bg", false}, {"es", true}}, "(1,2,17)"},
        {"dictionary order", {{"hi", true}, {"ar", 1}}, "(1,22,2)"},
        {"unknown codes left out", {{"1) OR (1=1", true}, {"xx", true}, {"vi", true}}, "(1,21)"},
        {"values that are not numbers", {{"ar", "yes"}, {"es", PlistDictionary()}}, "(1)"},
    };
    for (const auto& c : cases) {
        // A fresh state per case, so the languages set by one case do not leak into the next.
        AppState state(file(), AppStateData::defaults());
        state.update([&](AppStateData& data) { data.preferences.set("languages", c.languages); });
        // English's 1 leads in every case; then each code that is on follows in dictionary order
        // with its table number, so hi then ar gives (1,22,2). Codes missing from the table and
        // values with no integer reading add nothing.
        EXPECT_EQ(state.activeLanguageRuleSet(), c.expected) << c.name;
        // English stays first in the preferences list whatever the languages dictionary holds.
        EXPECT_EQ(state.activeLanguageRulePreferences().front(), "en") << c.name;
    }

    AppState withoutLanguages(file(), AppStateData::defaults());
    withoutLanguages.update([](AppStateData& data) { data.preferences.remove("languages"); });
    // With no languages preference at all, the set is English alone.
    EXPECT_EQ(withoutLanguages.activeLanguageRuleSet(), "(1)");
}

TEST_F(AppStateTest, RuleLanguageTable)
{
    // Lookups match the exact lowercase code, so "EN" finds nothing.
    EXPECT_EQ(qm::ruleLanguageNumber("en"), 1);
    EXPECT_EQ(qm::ruleLanguageNumber("es"), 17);
    EXPECT_EQ(qm::ruleLanguageNumber("hi"), 22);
    EXPECT_EQ(qm::ruleLanguageNumber("EN"), std::nullopt);
    // Every code the languages preference can hold has a number, so no code that is on is left out
    // of the rule set for want of one.
    for (const auto code : qm::AppStateData::languageCodes) {
        EXPECT_TRUE(qm::ruleLanguageNumber(code).has_value()) << code;
    }
}

TEST_F(AppStateTest, LanguageCodeForLanguage)
{
    const struct {
        const char* language;
        std::optional<std::string_view> expected;
    } cases[] = {{"ar", "ar"}, {"zh", "zh"}, {"pt", "pt"}, {"en", std::nullopt}};
    for (const auto& c : cases) {
        platform::ScopedSystemOverride system(factsFor({14, 0, 0}, c.language));
        // Arabic, Chinese and Portuguese first languages give their own code, while English gives
        // none.
        EXPECT_EQ(qm::languageCodeForLanguage(), c.expected) << c.language;
    }
}

TEST_F(AppStateTest, CheckCloudStatus)
{
    const struct {
        const char* name;
        PlistValue status;
        bool expected;
    } cases[] = {
        {"absent", PlistValue(), false}, {"0", PlistValue(0), false},
        {"1", PlistValue(1), true},      {"true", PlistValue(true), true},
        {"2", PlistValue(2), false},     {"text", PlistValue("1"), false},
    };
    for (const auto& c : cases) {
        AppState state(file(), AppStateData::defaults());
        state.update([&](AppStateData& data) {
            data.preferences.remove("syncStatus");
            // A null PlistValue stands for an absent key: syncStatus is removed and not set again.
            if (!c.status.isNull()) {
                data.preferences.set("syncStatus", c.status);
            }
        });
        // Of these values, only the integer 1 and boolean true count as on; 0, 2, the string "1"
        // and an absent key do not.
        EXPECT_EQ(state.checkCloudStatus(), c.expected) << c.name;
    }
}

TEST_F(AppStateTest, DescriptionNamesEveryArchivedField)
{
    AppStateData data;
    data.preferences = PlistDictionary{{"syncStatus", std::int64_t{1}},
                                       {"languages", PlistDictionary{{"ar", true}}}};
    data.rules = PlistDictionary{{"version", "1.1"}, {"build", std::int64_t{104}}};
    data.cloud = PlistDictionary{{"status", std::int64_t{2}}};
    data.rated = 3;
    data.version = "2.4";
    data.build = "512";
    data.identifier = "0f1e2d3c-aaaa-4bbb-8ccc-123456789abc";
    data.deviceToken = "token";
    data.exportOption = 4;
    data.restoration = PlistDictionary{{"crSelection", PlistDictionary{{"defaultProfile", ""}}}};
    data.crCounter = PlistDictionary{{"defaultProfile", std::int64_t{7}}};
    data.profilesCounter = 5;
    data.reload = true;
    data.installTimestamp = 1617181920.75;
    data.activeProfileID = "defaultProfile";

    const AppState state(file(), std::move(data));
    // Fields are joined by ", " except after profilesCounter and reload, which take " - ". Nested
    // dictionaries print with sorted keys, so build comes before version, and with four-space
    // indents, and the timestamp prints with six decimals.
    EXPECT_EQ(state.description(), "preferences: {\n"
                                   "    languages =     {\n"
                                   "        ar = 1;\n"
                                   "    };\n"
                                   "    syncStatus = 1;\n"
                                   "}, rules: {\n"
                                   "    build = 104;\n"
                                   "    version = \"1.1\";\n"
                                   "}, cloud: {\n"
                                   "    status = 2;\n"
                                   "}, rated: 3, version: 2.4, build: 512, "
                                   "identifier: 0f1e2d3c-aaaa-4bbb-8ccc-123456789abc, "
                                   "deviceToken: token, exportOption: 4, restoration: {\n"
                                   "    crSelection =     {\n"
                                   "        defaultProfile = \"\";\n"
                                   "    };\n"
                                   "}, crCounter: {\n"
                                   "    defaultProfile = 7;\n"
                                   "}, profilesCounter: 5 - reload: 1 - "
                                   "installTimestamp: 1617181920.750000, "
                                   "activeProfileID: defaultProfile");
}

TEST_F(AppStateTest, UnreadableStateIsMovedAsideAndReplaced)
{
    // A well-formed plist of the right shape whose preferences is a string, so it parses and fails
    // only when that field is decoded.
    const auto wrongType = [this] {
        auto fields = currentArchive();
        fields.set("preferences", "not a dictionary");
        return *PlistValue(fields).toBinary();
    };
    // Names a different class in $class, so the archive parses but is refused as an AppStateData.
    const auto wrongClass = [this] {
        auto fields = currentArchive();
        fields.set("$class", "BlockerProfile");
        return *PlistValue(fields).toBinary();
    };
    // Besides plain garbage and an empty file, the cases include archives of the right form but
    // wrong content, and two shapes built to exhaust stack or memory in a parser: 100,000 nested
    // levels, and arrays that refer to each other 64 times over.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"not a property list", {'n', 'o', 'p', 'e'}},
        {"empty file", {}},
        {"wrong class", wrongClass()},
        {"wrong value type", wrongType()},
        {"deep nesting", qm::test::deeplyNestedPlist(100'000)},
        {"self-multiplying arrays", qm::test::selfMultiplyingPlist(64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean folder per case, so a copy kept by the case before does not push this one to
        // '.unreadable-1'.
        std::filesystem::remove_all(file().parent_path());
        std::filesystem::create_directories(file().parent_path());
        ASSERT_TRUE(platform::replaceFileContents(file(), c.bytes));
        platform::LogCapture log;

        const auto data = AppState::open(file())->snapshot();
        EXPECT_TRUE(data.installed);
        EXPECT_EQ(data.identifier.size(), 36u);
        // The bad bytes are kept unchanged beside the state under the '.unreadable' suffix, while
        // a fresh state with a new identifier takes the file's place.
        EXPECT_EQ(platform::readFileContents(file().string() + ".unreadable",
                                             platform::kMaxSmallFileSize),
                  c.bytes);
        EXPECT_TRUE(log.contains("AppState moved the unreadable state aside"));
        // The replacement was written at once, so the next open reads it as an existing state.
        EXPECT_FALSE(AppState::open(file())->snapshot().installed);
    }

    // A second unreadable file does not replace the first one kept aside.
    ASSERT_TRUE(platform::replaceFileContents(file(), std::vector<std::uint8_t>{'x'}));
    // The folder still holds the last case's '.unreadable' copy, so this open has to use the next
    // free name, '.unreadable-1'.
    AppState::open(file());
    EXPECT_TRUE(std::filesystem::exists(file().string() + ".unreadable"));
    EXPECT_EQ(
        platform::readFileContents(file().string() + ".unreadable-1", platform::kMaxSmallFileSize),
        std::vector<std::uint8_t>{'x'});
}

// A state file whose first 200 bytes were overwritten is kept aside once; the
// new state takes the sync switch from its copy, so sync that was on stays
// on (status on) and sync that was off stays off.
TEST_F(AppStateTest, AnUnreadableStateKeepsTheSyncSwitch)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "sync on" : "sync off");
        const qmtest::ScopedHome home;
        // Clearing the folder makes the first open in each round a fresh install with no earlier
        // copy aside.
        std::filesystem::remove_all(file().parent_path());
        {
            const auto state = AppState::open(file());
            state->update([&](AppStateData& data) {
                // syncStatus and the cloud status are set together, so both the switch and its
                // status can be checked after recovery.
                data.preferences.set("syncStatus", on ? 1 : 0);
                data.cloud.set("status", static_cast<std::int64_t>(on ? qm::SyncStatus::on
                                                                      : qm::SyncStatus::off));
            });
            state->saveData();
        }
        auto bytes = platform::readFileContents(file(), platform::kMaxSmallFileSize).value();
        ASSERT_GT(bytes.size(), 200u);
        // The first 200 bytes become 'x', so the archive no longer parses, while the later bytes
        // still hold the saved sync settings the new state takes its switch from.
        std::fill_n(bytes.begin(), 200, 'x');
        ASSERT_TRUE(platform::replaceFileContents(file(), bytes));

        const auto reopened = AppState::open(file());

        EXPECT_TRUE(reopened->snapshot().installed);
        EXPECT_EQ(reopened->checkCloudStatus(), on);
        EXPECT_EQ(integerAt(reopened->snapshot().cloud, "status"),
                  static_cast<std::int64_t>(on ? qm::SyncStatus::on : qm::SyncStatus::off));
        // The moved-aside path is handed out once: a second call and a later open both return
        // nullopt.
        EXPECT_EQ(reopened->takeReplacedUnreadableFile(),
                  std::filesystem::path(file().string() + ".unreadable"));
        EXPECT_EQ(reopened->takeReplacedUnreadableFile(), std::nullopt);
        EXPECT_EQ(AppState::open(file())->takeReplacedUnreadableFile(), std::nullopt);
    }
}

TEST_F(AppStateTest, FailedSaveIsLoggedAndRetriedByTheNextSave)
{
    // The 'blocked' folder does not exist yet, so the first save fails and is logged; the data
    // stays in memory, and the next save after the folder is created writes it.
    const auto folder = m_home.path() / "blocked";
    AppState state(folder / "state", AppStateData::defaults());
    platform::LogCapture log;
    state.saveData();
    EXPECT_TRUE(log.contains("FileHandler archiveData error"));
    EXPECT_FALSE(state.checkDataExists());

    std::filesystem::create_directories(folder);
    state.saveData();
    EXPECT_TRUE(state.checkDataExists());
    state.removeData();
    EXPECT_FALSE(state.checkDataExists());
}

TEST_F(AppStateTest, ConcurrentSavesAlwaysLeaveAReadableFile)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 30;
    auto state = AppState::open(file());
    std::atomic<bool> writing{true};
    std::atomic<int> unreadable{0};
    std::atomic<int> reads{0};

    // Reads the file over and over while writers save; a read that fails or does not unarchive
    // counts as unreadable, so a save that exposed a partly written file would show up here.
    std::thread reader([&] {
        while (writing) {
            const auto bytes = platform::readFileContents(file(), platform::kMaxSmallFileSize);
            if (!bytes ||
                !platform::KeyedUnarchiver::unarchivedObjectFromData<AppStateData>(*bytes)) {
                ++unreadable;
            }
            ++reads;
        }
    });
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread) {
        // Each writer bumps only its own key, so every counter ends at kRounds (30) only if no
        // concurrent update was lost.
        writers.emplace_back([&, thread] {
            const auto key = "profile" + std::to_string(thread);
            for (int round = 0; round < kRounds; ++round) {
                state->update([&](AppStateData& data) {
                    const auto* stored = data.crCounter.find(key);
                    // A missing key starts at 0, so the first round stores 1 and the thirtieth
                    // stores 30.
                    data.crCounter.set(key, (stored ? *stored->integerValue() : 0) + 1);
                });
                state->saveData();
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Cleared only after every writer has joined, so the reader covers the whole run of saves.
    writing = false;
    reader.join();

    EXPECT_EQ(unreadable, 0);
    // At least one read must have happened, or an unreadable count of zero would prove nothing.
    EXPECT_GT(reads, 0);
    const auto saved = AppState::open(file())->snapshot();
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(integerAt(saved.crCounter, "profile" + std::to_string(thread)), kRounds);
    }
    // One entry means the state file alone: the saves leave nothing else beside it.
    const auto leftovers = std::distance(std::filesystem::directory_iterator(file().parent_path()),
                                         std::filesystem::directory_iterator());
    EXPECT_EQ(leftovers, 1); // no temporary files remain
}

TEST(AppStateSharedInstanceTest, LivesInTheMainApplicationsDocuments)
{
    qmtest::ScopedHome home;
    // Reset before and after, so the shared instance is built for this scoped home and does not
    // stay behind for later tests.
    AppState::resetSharedInstance();
    const auto expected =
        home.path() / "containers/com.kestrelmoor.osx.Quillmere/Documents/.Data/state";
    EXPECT_EQ(AppState::stateFilePath(), expected);
    auto& state = AppState::sharedInstance();
    EXPECT_EQ(&state, &AppState::sharedInstance());
    EXPECT_EQ(state.filePath(), expected);
    // Taking the shared instance opens its file, which creates the state at that path.
    EXPECT_TRUE(std::filesystem::exists(expected));
    AppState::resetSharedInstance();
}

} // namespace
