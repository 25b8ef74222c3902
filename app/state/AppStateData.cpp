/*
 * Builds the default state, writes it to and reads it from the keyed archive, and computes
 * language, cloud and profile answers from its plist dictionaries. defaults() is the base of every
 * state. decode() starts from it, lays each archived field that is present over it, then
 * back-fills a few preference keys an archive may lack. The anonymous helpers keep nested
 * dictionaries well-formed: dictionaryEntry() puts an empty dictionary in place of a missing or
 * wrongly typed entry before handing back a reference into its parent. updateRulesStats() rewrites
 * the rules dictionary from this build's built-in counts; decode() never reads it back.
 */
#include "app/state/AppStateData.h"

#include "model/BlockerProfile.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Description.h"
#include "platform/System.h"
#include "rules/BuiltInRuleStats.h"

#include <algorithm>
#include <utility>

namespace qm {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

// The table that ruleLanguageNumber() searches by code. It holds one more entry than languageCodes
// because "en" is here but is not selectable.
constexpr std::pair<std::string_view, std::int64_t> kRuleLanguages[] = {
    {"en", 1},  {"ar", 2},  {"id", 3},  {"zh", 4},  {"fr", 5},  {"de", 6},  {"bg", 7},  {"cs", 8},
    {"sk", 9},  {"nl", 10}, {"he", 11}, {"it", 12}, {"lv", 13}, {"ja", 14}, {"sv", 15}, {"tr", 16},
    {"es", 17}, {"pt", 18}, {"pl", 19}, {"ko", 20}, {"vi", 21}, {"hi", 22}};

constexpr std::string_view kLanguagesKey = "languages";

// A missing Info.plist key reads as an empty string, so version or build can be empty rather than
// absent.
std::string bundleValue(std::string_view key)
{
    return platform::Bundle::infoDictionaryValue(key).value_or("");
}

// The dictionary under key, made an empty one first when it is missing or of
// another kind.
PlistDictionary& dictionaryEntry(PlistDictionary& parent, std::string_view key)
{
    // After set() the entry is looked up again, so the returned reference is to the dictionary now
    // stored in the parent.
    auto* entry = parent.find(key);
    if (!entry || !entry->is<PlistDictionary>()) {
        parent.set(key, PlistDictionary());
        entry = parent.find(key);
    }
    return *entry->get<PlistDictionary>();
}

bool isSwitchedOn(const PlistValue& value)
{
    // A value with no integer reading counts as off, just like 0.
    return value.integerValue().value_or(0) != 0;
}

// The "languages" switches start empty here. resetLanguagePreferences() then fills in one false
// per selectable code.
PlistDictionary defaultPreferences()
{
    return PlistDictionary{
        {"preference", 1},
        {"importNames", 1},
        {"customRuleURLFilterCase", 0},
        {"customRuleURLFilterFormat", 0},
        {"customRuleWebsiteSubdomains", 0},
        {"stateProfiles", rawValue(StateProfile::lastSelected)},
        {"help", 0},
        {"syncStatus", 0},
        {std::string(kLanguagesKey), PlistDictionary()},
    };
}

// The default profile's identifier keys the initial selection, the custom-rule selection and
// crCounter, so all three refer to the same profile.
constexpr std::string_view kDefaultProfileID = BlockerProfile::kDefaultProfileID;

PlistDictionary defaultRestoration()
{
    return PlistDictionary{
        {"profilesSelection", std::string(kDefaultProfileID)},
        {"currentScene", rawValue(CurrentScene::at)},
        {"crSelection", PlistDictionary{{std::string(kDefaultProfileID), ""}}},
    };
}

PlistDictionary defaultCloud(double now)
{
    return PlistDictionary{
        {"tokens", PlistDictionary()},
        {"status", rawValue(SyncStatus::off)},
        {"timestamp", now},
    };
}

} // namespace

std::optional<std::int64_t> ruleLanguageNumber(std::string_view code)
{
    // Linear search. A code outside the table, such as "ru", gives nullopt and is skipped by
    // activeLanguageRuleSet().
    const auto* found = std::find_if(std::begin(kRuleLanguages), std::end(kRuleLanguages),
                                     [&](const auto& language) { return language.first == code; });
    return found == std::end(kRuleLanguages) ? std::nullopt
                                             : std::optional<std::int64_t>(found->second);
}

std::optional<std::string_view> languageCodeForLanguage()
{
    const auto language = platform::firstPreferredLanguage();
    // Matches by prefix in languageCodes order, so "zh-Hans" gives "zh" and "pt-BR" gives "pt".
    // The first match wins.
    const auto* found =
        std::find_if(AppStateData::languageCodes.begin(), AppStateData::languageCodes.end(),
                     [&](std::string_view code) { return language.starts_with(code); });
    return found == AppStateData::languageCodes.end() ? std::nullopt
                                                      : std::optional<std::string_view>(*found);
}

AppStateData AppStateData::defaults()
{
    const double now = platform::currentTimestamp();
    AppStateData data;
    data.version = bundleValue("CFBundleShortVersionString");
    data.build = bundleValue("CFBundleVersion");
    data.installTimestamp = now;
    // Preferences must be in place before resetLanguagePreferences(), which writes into
    // preferences["languages"].
    data.preferences = defaultPreferences();
    data.resetLanguagePreferences(false);
    // A new state gets sidebarAppearance 1. decode() back-fills 2 for an archive that lacks the
    // key.
    data.preferences.set("sidebarAppearance", 1);
    data.restoration = defaultRestoration();
    data.crCounter = PlistDictionary{{std::string(kDefaultProfileID), 1}};
    data.profilesCounter = 2;
    data.exportOption = 1;
    data.cloud = defaultCloud(now);
    // rules must exist before updateRulesStats(), which sets its keys in place.
    data.rules = PlistDictionary{{std::string(kLanguagesKey), PlistDictionary()}};
    data.updateRulesStats();
    // identifier is left empty here. A fresh one has to be assigned elsewhere before the first
    // save.
    data.activeProfileID = kDefaultProfileID;
    return data;
}

void AppStateData::encode(platform::KeyedArchiver& archiver) const
{
    archiver.encodeInteger("rated", rated);
    archiver.encodeString("version", version);
    archiver.encodeString("build", build);
    archiver.encodeString("identifier", identifier);
    archiver.encodeString("deviceToken", deviceToken);
    archiver.encodeInteger("exportOption", exportOption);
    archiver.encodeValue("preferences", preferences);
    archiver.encodeValue("restoration", restoration);
    archiver.encodeValue("crCounter", crCounter);
    archiver.encodeInteger("profilesCounter", profilesCounter);
    archiver.encodeValue("cloud", cloud);
    archiver.encodeValue("rules", rules);
    archiver.encodeBool("reload", reload);
    archiver.encodeDouble("installTimestamp", installTimestamp);
    archiver.encodeString("activeProfileID", activeProfileID);
}

std::optional<AppStateData> AppStateData::decode(platform::KeyedUnarchiver& unarchiver)
{
    // Starting from defaults() means any field the archive lacks keeps its new-state value, except
    // those overwritten below with value_or.
    auto data = defaults();

    const auto storedRated = unarchiver.decodeInteger("rated");
    const auto storedVersion = unarchiver.decodeString("version");
    const auto storedBuild = unarchiver.decodeString("build");
    auto storedIdentifier = unarchiver.decodeString("identifier");
    auto storedDeviceToken = unarchiver.decodeString("deviceToken");
    const auto storedExportOption = unarchiver.decodeInteger("exportOption");
    auto storedPreferences = unarchiver.decodeDictionary("preferences");
    auto storedRestoration = unarchiver.decodeDictionary("restoration");
    auto storedCrCounter = unarchiver.decodeDictionary("crCounter");
    const auto storedProfilesCounter = unarchiver.decodeInteger("profilesCounter");
    auto storedCloud = unarchiver.decodeDictionary("cloud");
    const auto storedReload = unarchiver.decodeBool("reload");
    const auto storedInstallTimestamp = unarchiver.decodeDouble("installTimestamp");
    auto storedActiveProfileID = unarchiver.decodeString("activeProfileID");

    data.rated = storedRated.value_or(0);

    // An archive with no version or build counts as "1.0" and "1". Against a running "2.3" build
    // 40, it is marked updated with fromVersion "1.0" and fromBuild "1".
    const auto archiveVersion = storedVersion.value_or("1.0");
    const auto archiveBuild = storedBuild.value_or("1");
    if (archiveVersion != data.version || archiveBuild != data.build) {
        data.updated = true;
        data.fromVersion = archiveVersion;
        data.fromBuild = archiveBuild;
        data.updateRulesStats();
    }

    if (storedIdentifier) {
        data.identifier = std::move(*storedIdentifier);
    }
    if (storedDeviceToken) {
        data.deviceToken = std::move(*storedDeviceToken);
    }
    // A missing, zero or negative exportOption keeps the default 1.
    if (storedExportOption.value_or(0) > 0) {
        data.exportOption = *storedExportOption;
    }
    if (storedPreferences) {
        data.preferences = std::move(*storedPreferences);
    }
    if (storedRestoration) {
        data.restoration = std::move(*storedRestoration);
    }
    if (storedCrCounter) {
        data.crCounter = std::move(*storedCrCounter);
    }
    data.reload = storedReload.value_or(false);
    // Unlike exportOption, a missing profilesCounter becomes 0, not the default 2.
    data.profilesCounter = storedProfilesCounter.value_or(0);
    if (storedCloud) {
        data.cloud = std::move(*storedCloud);
    }

    auto& preferences = data.preferences;
    if (!preferences.contains("syncStatus")) {
        preferences.set("syncStatus", 0);
    }
    // For an archive without language switches, reset() may switch Arabic on, just as for a new
    // state.
    if (!preferences.contains(kLanguagesKey)) {
        preferences.set(kLanguagesKey, PlistDictionary());
        data.resetLanguagePreferences(false);
    }
    // Both lock keys are added only when both are absent. An archive holding just one of them is
    // left as it is.
    if (!preferences.contains("lockStatus") && !preferences.contains("lockHash")) {
        preferences.set("lockStatus", 0);
        preferences.set("lockHash", "");
    }
    if (!preferences.contains("sidebarAppearance")) {
        preferences.set("sidebarAppearance", 2);
    }

    // A missing install time becomes 0 rather than the time of this decode.
    data.installTimestamp = storedInstallTimestamp.value_or(0);
    if (storedActiveProfileID) {
        data.activeProfileID = std::move(*storedActiveProfileID);
    }
    return data;
}

void AppStateData::updateRulesStats()
{
    // The built-in families by their rule group; each web-resource family
    // compiles into one rule.
    constexpr std::pair<std::string_view, std::size_t> kGroupStats[] = {
        {"atAds", 1},       {"atAdHide", 2}, {"atTracking", 3},  {"smMedia", 4},
        {"smMediaHide", 5}, {"smBanner", 6}, {"smBannerHide", 7}};
    PlistDictionary stats;
    // Each group number picks its count from kBuiltInRuleCounts at group minus 1. For example,
    // "atAdHide" (group 2) reads kBuiltInRuleCounts[1].
    for (const auto& [key, group] : kGroupStats) {
        stats.set(key, kBuiltInRuleCounts[group - 1]);
    }
    // Each web-resource family is recorded as one rule.
    for (const auto key : {"wrImages", "wrMedia", "wrScripts", "wrStylesheets", "wrSVGs"}) {
        stats.set(key, 1);
    }
    rules.set("version", "1.1");
    rules.set("build", 104);
    rules.set("modDate", 0);
    rules.set("stats", std::move(stats));
}

std::vector<std::string> AppStateData::activeLanguageRulePreferences() const
{
    // English always comes first and is not read from the switches. A missing or non-dictionary
    // "languages" yields just {"en"}.
    std::vector<std::string> codes{"en"};
    const auto* languages = preferences.find(kLanguagesKey);
    const auto* switches = languages ? languages->get<PlistDictionary>() : nullptr;
    if (switches) {
        for (const auto& [code, value] : *switches) {
            if (isSwitchedOn(value)) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

std::string AppStateData::activeLanguageRuleSet() const
{
    // For example, codes {"en", "ar", "es"} give "(1,2,17)". The first flag keeps the comma off
    // the front, and a skipped code adds nothing.
    std::string set = "(";
    bool first = true;
    for (const auto& code : activeLanguageRulePreferences()) {
        const auto number = ruleLanguageNumber(code);
        if (!number) {
            continue;
        }
        if (!first) {
            set += ',';
        }
        set += std::to_string(*number);
        first = false;
    }
    set += ')';
    return set;
}

void AppStateData::resetLanguagePreferences(bool leaveAllOff)
{
    auto& languages = dictionaryEntry(preferences, kLanguagesKey);
    // Every selectable code is written false, so keys that were missing are created and any
    // switched-on code is turned off.
    for (const auto code : AppStateData::languageCodes) {
        languages.set(code, false);
    }
    if (!leaveAllOff && platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5) &&
        platform::firstPreferredLanguage().starts_with("ar")) {
        languages.set("ar", true);
    }
}

bool AppStateData::checkCloudStatus() const
{
    const auto* status = preferences.find("syncStatus");
    // A missing or non-integer "syncStatus" compares unequal to 1, so it reads as sync off.
    return status && status->integerValue() == 1;
}

StateProfile AppStateData::stateProfile() const
{
    const auto* value = preferences.find("stateProfiles");
    const auto number = value ? value->integerValue() : std::nullopt;
    // Only values from lastSelected (1) to active (3) are accepted. A stored 5 or a string falls
    // back to lastSelected.
    const bool known = number && *number >= rawValue(StateProfile::lastSelected) &&
                       *number <= rawValue(StateProfile::active);
    return known ? static_cast<StateProfile>(*number) : StateProfile::lastSelected;
}

PlistDictionary& AppStateData::customRuleSelection()
{
    return dictionaryEntry(restoration, "crSelection");
}

std::string AppStateData::description() const
{
    // Each dictionary is wrapped in a PlistValue to use the platform's description format.
    const auto object = [](const PlistDictionary& dictionary) {
        return platform::description(PlistValue(dictionary));
    };
    return "preferences: " + object(preferences) + ", rules: " + object(rules) +
           ", cloud: " + object(cloud) + ", rated: " + std::to_string(rated) +
           ", version: " + version + ", build: " + build + ", identifier: " + identifier +
           ", deviceToken: " + deviceToken + ", exportOption: " + std::to_string(exportOption) +
           ", restoration: " + object(restoration) + ", crCounter: " + object(crCounter) +
           ", profilesCounter: " + std::to_string(profilesCounter) +
           " - reload: " + std::to_string(reload ? 1 : 0) +
           " - installTimestamp: " + platform::formatDouble(installTimestamp) +
           ", activeProfileID: " + activeProfileID;
}

} // namespace qm
