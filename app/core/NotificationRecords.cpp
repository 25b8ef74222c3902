/*
 * Converts string lists and shared data to property-list values for notification user info, and
 * reads them back. Reading checks the kind of every value and rejects the whole result on any
 * mismatch rather than returning partial data. For shared data, the writer's key names and the
 * reader's key names must stay identical.
 */
#include "app/core/NotificationRecords.h"

namespace qm {
namespace {

// Copies the field only when it is present and holds exactly type T. Otherwise value is left
// untouched and false is returned, so an integer stored where a double is read fails.
template <typename T>
bool readField(const platform::PlistDictionary& fields, std::string_view key, T& value)
{
    const auto* field = fields.find(key);
    if (!field || !field->is<T>()) {
        return false;
    }
    value = *field->get<T>();
    return true;
}

} // namespace

platform::PlistValue stringArray(const std::vector<std::string>& strings)
{
    platform::PlistArray array;
    array.reserve(strings.size());
    for (const auto& string : strings) {
        array.emplace_back(string);
    }
    return array;
}

std::optional<std::vector<std::string>> stringsFromArray(const platform::PlistValue* value)
{
    std::vector<std::string> strings;
    // A missing value reads as an empty list, unlike a value of the wrong kind, which gives
    // nothing.
    if (!value) {
        return strings;
    }
    const auto* array = value->get<platform::PlistArray>();
    if (!array) {
        return std::nullopt;
    }
    // One element that is not a string rejects the whole array: ["a", 1] gives nothing, not ["a"].
    for (const auto& element : *array) {
        const auto* string = element.get<std::string>();
        if (!string) {
            return std::nullopt;
        }
        strings.push_back(*string);
    }
    return strings;
}

platform::PlistValue sharedDataValue(const SWSharedData& sharedData)
{
    // These keys must match the ones sharedDataFromValue reads. Renaming one on either side makes
    // every read of the value fail.
    return platform::PlistDictionary{
        {"activeProfileID", sharedData.activeProfileID()},
        {"timestamps", sharedData.timestamps()},
        {"profiles", sharedData.profiles()},
        {"profileIDs", sharedData.profileIDs()},
        {"profileUpdates", sharedData.profileUpdates()},
        {"status", sharedData.status()},
        {"addDate", sharedData.addDate()},
        {"appVersion", sharedData.appVersion()},
        {"extVersion", sharedData.extVersion()},
        {"domainStatus", sharedData.domainStatus()},
        {"reload", sharedData.reload()},
    };
}

std::optional<SWSharedData> sharedDataFromValue(const platform::PlistValue* value)
{
    const auto* fields = value ? value->get<platform::PlistDictionary>() : nullptr;
    if (!fields) {
        return std::nullopt;
    }
    std::string activeProfileID, timestamps, profiles, profileIDs, profileUpdates, appVersion,
        extVersion, domainStatus;
    // The starting values are never returned: on success, readField has set every variable.
    std::int64_t status = 0, reload = 0;
    double addDate = 0;
    // && stops at the first missing or mistyped field, and any one failure discards the whole
    // record.
    const bool complete =
        readField(*fields, "activeProfileID", activeProfileID) &&
        readField(*fields, "timestamps", timestamps) && readField(*fields, "profiles", profiles) &&
        readField(*fields, "profileIDs", profileIDs) &&
        readField(*fields, "profileUpdates", profileUpdates) &&
        readField(*fields, "status", status) && readField(*fields, "addDate", addDate) &&
        readField(*fields, "appVersion", appVersion) &&
        readField(*fields, "extVersion", extVersion) &&
        readField(*fields, "domainStatus", domainStatus) && readField(*fields, "reload", reload);
    if (!complete) {
        return std::nullopt;
    }
    // The setters run only after all eleven fields have passed, so no partly filled record is
    // returned.
    SWSharedData sharedData;
    sharedData.setActiveProfileID(std::move(activeProfileID));
    sharedData.setTimestamps(std::move(timestamps));
    sharedData.setProfiles(std::move(profiles));
    sharedData.setProfileIDs(std::move(profileIDs));
    sharedData.setProfileUpdates(std::move(profileUpdates));
    sharedData.setStatus(status);
    sharedData.setAddDate(addDate);
    sharedData.setAppVersion(std::move(appVersion));
    sharedData.setExtVersion(std::move(extVersion));
    sharedData.setDomainStatus(std::move(domainStatus));
    sharedData.setReload(reload);
    return sharedData;
}

} // namespace qm
