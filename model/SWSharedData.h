#pragma once

#include "model/BlockerProfile.h"
#include "model/BlockerTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// The status of the active profile's website rule of one action, as
// `domainStatus` holds it.
enum class WebsiteRuleStatus : std::int64_t {
    noRule = -1,
    notInForce = 0,
    inForce = 1,
};

// The website actions in the order of the entries of `domainStatus`.
inline constexpr std::array<BlockerAction, 3> kDomainStatusActions = {
    BlockerAction::blockWebsites, BlockerAction::allowWebsites, BlockerAction::secureWebsites};

// The entry of `domainStatus` that holds the action's status; none for an
// action without a website rule.
std::optional<std::size_t> domainStatusIndex(BlockerAction action);

// The status that the main application and the toolbar extension share
// through the one row of the shared store: the active profile, the profile
// lists of the toolbar's menu, the blocking status, the status of the active
// profile's website rules and a page-reload request.
//
// Copies are explicit: copy() leaves `domainStatus` and `reload` at their
// defaults, which a plain C++ copy would not, so there is none.
class SWSharedData {
public:
    // "defaultProfile", "0,0", "Default Profile", "defaultProfile", "0",
    // status 1, `addDate` now, both versions the running bundle's
    // "CFBundleShortVersionString" (empty without one), no website rule of
    // any action ("-1,-1,-1"), reload 0.
    SWSharedData();
    SWSharedData(SWSharedData&&) noexcept = default;
    SWSharedData& operator=(SWSharedData&&) noexcept = default;
    SWSharedData(const SWSharedData&) = delete;
    SWSharedData& operator=(const SWSharedData&) = delete;

    // A new record with the fields from `activeProfileID` to `extVersion`;
    // `domainStatus` and `reload` keep their defaults.
    SWSharedData copy() const;
    // A new record with every field.
    SWSharedData fullCopy() const;
    // Same active profile, timestamps, profile names and identifiers, and
    // status; the other fields do not count.
    bool isEqual(const SWSharedData& other) const;
    std::string description() const;

    const std::string& activeProfileID() const { return m_activeProfileID; }
    void setActiveProfileID(std::string value) { m_activeProfileID = std::move(value); }
    const std::string& timestamps() const { return m_timestamps; }
    void setTimestamps(std::string value) { m_timestamps = std::move(value); }
    const std::string& profiles() const { return m_profiles; }
    void setProfiles(std::string value) { m_profiles = std::move(value); }
    const std::string& profileIDs() const { return m_profileIDs; }
    void setProfileIDs(std::string value) { m_profileIDs = std::move(value); }
    const std::string& profileUpdates() const { return m_profileUpdates; }
    void setProfileUpdates(std::string value) { m_profileUpdates = std::move(value); }
    std::int64_t status() const { return m_status; }
    void setStatus(std::int64_t value) { m_status = value; }
    double addDate() const { return m_addDate; }
    void setAddDate(double value) { m_addDate = value; }
    const std::string& appVersion() const { return m_appVersion; }
    void setAppVersion(std::string value) { m_appVersion = std::move(value); }
    const std::string& extVersion() const { return m_extVersion; }
    void setExtVersion(std::string value) { m_extVersion = std::move(value); }
    const std::string& domainStatus() const { return m_domainStatus; }
    void setDomainStatus(std::string value) { m_domainStatus = std::move(value); }
    std::int64_t reload() const { return m_reload; }
    void setReload(std::int64_t value) { m_reload = value; }

private:
    std::string m_activeProfileID{BlockerProfile::kDefaultProfileID};
    std::string m_timestamps = "0,0";
    std::string m_profiles{BlockerProfile::kDefaultProfileName};
    std::string m_profileIDs{BlockerProfile::kDefaultProfileID};
    std::string m_profileUpdates = "0";
    std::int64_t m_status = 1;
    double m_addDate;
    std::string m_appVersion;
    std::string m_extVersion;
    std::string m_domainStatus;
    std::int64_t m_reload = 0;
};

} // namespace qm
