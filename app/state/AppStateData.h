#pragma once

#include "platform/KeyedArchive.h"
#include "platform/PlistValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Cloud "status".
enum class SyncStatus : std::int64_t {
    off = 1,
    on = 2,
    turningOn = 3,
    turningOff = 4,
};

// Whether sync is being turned on or off.
inline bool isPending(SyncStatus status)
{
    return status == SyncStatus::turningOn || status == SyncStatus::turningOff;
}

// Restoration "currentScene": the option page last shown; readers take any
// other value as `at`.
enum class CurrentScene : std::int64_t {
    at = 1,
    sm = 2,
    wr = 3,
    cr = 4,
};

// Preference "stateProfiles": which profile the sidebar selects at start.
enum class StateProfile : std::int64_t {
    lastSelected = 1,
    first = 2,
    active = 3,
};

// The number of a rule language in the built-in rules store ("en" 1 ... "hi"
// 22); nothing for any other code.
std::optional<std::int64_t> ruleLanguageNumber(std::string_view code);

// The first language code that the user's first preferred language begins
// with; nothing when none does.
std::optional<std::string_view> languageCodeForLanguage();

// The application's state and preferences as a value: every field with its
// default, the keyed archive "AppState" and the operations that compute from
// the fields. AppState keeps the one shared instance under its lock.
struct AppStateData {
    static constexpr std::string_view kArchiveClassName = "AppState";

    // Only in the run that created the state file; not archived.
    bool installed = false;
    // Only in the first run after the version or build changed; not archived.
    bool updated = false;
    bool reload = false;
    double installTimestamp = 0;
    std::string activeProfileID;
    std::int64_t rated = 0;
    platform::PlistDictionary preferences;
    platform::PlistDictionary restoration;
    // Profile identifier -> the running number of its next custom rule.
    platform::PlistDictionary crCounter;
    platform::PlistDictionary cloud;
    // The built-in rule statistics of this build; never taken from an archive.
    platform::PlistDictionary rules;
    std::int64_t profilesCounter = 0;
    std::int64_t exportOption = 0;
    // "CFBundleShortVersionString" and "CFBundleVersion" of the last run.
    std::string version;
    std::string build;
    // The installation identifier: a lower-case UUID.
    std::string identifier;
    std::string deviceToken;
    // In an upgraded run, the version and build that wrote the archive; not archived.
    std::optional<std::string> fromVersion;
    std::optional<std::string> fromBuild;
    // The selectable built-in rule languages besides English, in menu order;
    // not archived.
    static constexpr std::array<std::string_view, 21> languageCodes = {
        "ar", "bg", "zh", "cs", "nl", "fr", "de", "he", "hi", "id", "it",
        "ja", "ko", "lv", "pl", "pt", "es", "sk", "sv", "tr", "vi"};

    // A new state: every default, made now, for the running bundle's version.
    static AppStateData defaults();

    void encode(platform::KeyedArchiver& archiver) const;
    // The archived state over the defaults, with the upgrade and back-filling
    // rules; a value of the wrong type fails the whole archive.
    static std::optional<AppStateData> decode(platform::KeyedUnarchiver& unarchiver);

    // Sets "version", "build", "modDate" and "stats" of `rules` to this build's table.
    void updateRulesStats();

    // "en", then every code switched on in the preference "languages", in its order.
    std::vector<std::string> activeLanguageRulePreferences() const;
    // "(1,2,17)": the rule-language numbers of activeLanguageRulePreferences();
    // codes outside the language table are left out.
    std::string activeLanguageRuleSet() const;
    // Switches every selectable language off; unless leaveAllOff, then switches
    // Arabic on for an Arabic first preferred language on macOS 11.5 or later.
    void resetLanguagePreferences(bool leaveAllOff);

    // Whether the preference "syncStatus" is 1.
    bool checkCloudStatus() const;
    // The preference "stateProfiles", as the start and the sidebar read it:
    // a number's integer value; a value that names no choice, or none, counts
    // as the default, the last selection.
    StateProfile stateProfile() const;

    // "preferences: {...}, rules: {...}, cloud: {...}, rated: 0, version: 1.0, ...":
    // every archived field, dictionaries in the platform's description.
    std::string description() const;

    // Restoration "crSelection" (profile identifier -> selected custom rule),
    // made an empty dictionary first when it is missing or of another kind.
    platform::PlistDictionary& customRuleSelection();
};

} // namespace qm
