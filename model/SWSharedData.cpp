/*
 * Builds the shared status row with defaults from the running bundle and the clock, and finds an
 * action's entry in the comma-separated domainStatus. It also gives the two explicit copies,
 * equality and a log line. copy carries the profile fields and versions, while fullCopy also
 * carries domainStatus and reload, so a caller choosing copy gets a fresh website status and no
 * reload request.
 */
#include "model/SWSharedData.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"

namespace qm {
namespace {

std::string shortVersionString()
{
    return platform::Bundle::infoDictionaryValue("CFBundleShortVersionString").value_or("");
}

// Every action without a website rule.
std::string noWebsiteRules()
{
    // With three website actions this yields "-1,-1,-1", because the separator precedes every
    // entry but the first.
    std::string list;
    for (std::size_t index = 0; index < kDomainStatusActions.size(); ++index) {
        list += (index == 0 ? "" : ",") + std::to_string(rawValue(WebsiteRuleStatus::noRule));
    }
    return list;
}

} // namespace

std::optional<std::size_t> domainStatusIndex(BlockerAction action)
{
    // The scan runs over the three entries. For example, allowWebsites gives 1, and any
    // non-website action gives nothing.
    for (std::size_t index = 0; index < kDomainStatusActions.size(); ++index) {
        if (kDomainStatusActions[index] == action) {
            return index;
        }
    }
    return std::nullopt;
}

SWSharedData::SWSharedData()
    : m_addDate(platform::currentTimestamp())
    , m_appVersion(shortVersionString())
    , m_extVersion(m_appVersion)
    , m_domainStatus(noWebsiteRules())
{
}

SWSharedData SWSharedData::copy() const
{
    SWSharedData copied;
    copied.m_activeProfileID = m_activeProfileID;
    copied.m_timestamps = m_timestamps;
    copied.m_profiles = m_profiles;
    copied.m_profileIDs = m_profileIDs;
    copied.m_profileUpdates = m_profileUpdates;
    copied.m_status = m_status;
    copied.m_addDate = m_addDate;
    copied.m_appVersion = m_appVersion;
    copied.m_extVersion = m_extVersion;
    return copied;
}

SWSharedData SWSharedData::fullCopy() const
{
    auto copied = copy();
    copied.m_domainStatus = m_domainStatus;
    copied.m_reload = m_reload;
    return copied;
}

bool SWSharedData::isEqual(const SWSharedData& other) const
{
    return m_activeProfileID == other.m_activeProfileID && m_timestamps == other.m_timestamps &&
           m_profiles == other.m_profiles && m_profileIDs == other.m_profileIDs &&
           m_status == other.m_status;
}

std::string SWSharedData::description() const
{
    return "activeProfileID: " + m_activeProfileID + " - timestamps: " + m_timestamps +
           " - profiles: " + m_profiles + " - profileIDs: " + m_profileIDs +
           " - profileUpdates: " + m_profileUpdates + " - status: " + std::to_string(m_status) +
           " - domainStatus: " + m_domainStatus + ", reload: " + std::to_string(m_reload) +
           ", appVersion: " + m_appVersion + ", extVersion: " + m_extVersion;
}

} // namespace qm
