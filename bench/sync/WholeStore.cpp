#include "WholeStore.h"

#include "BenchmarkRules.h"
#include "app/sync/CloudController.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"

#include <algorithm>
#include <memory>

namespace qmbench {

std::string syncProfileID(int index)
{
    return std::string("p").append(std::to_string(1'000'000 + index));
}

std::vector<qm::BlockerProfilePtr> makeSyncProfiles()
{
    std::vector<qm::BlockerProfilePtr> profiles;
    for (int index = 0; index < kSyncProfiles; ++index) {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(syncProfileID(index));
        profile->setName("Profile " + std::to_string(index));
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

qm::SWCloudSync wholeStore(std::int64_t ruleCount)
{
    qm::SWCloudSync details;
    details.addedBlockerProfiles = makeSyncProfiles();
    const std::int64_t rulesPerProfile = ruleCount / kSyncProfiles;
    for (int index = 0; index < kSyncProfiles; ++index) {
        const auto rules = makeCustomRules(rulesPerProfile, syncProfileID(index),
                                           1'000'000'000 + index * rulesPerProfile);
        details.addedCustomRules.insert(details.addedCustomRules.end(), rules.begin(), rules.end());
    }
    return details;
}

bool storeWholeStoreInCloud(platform::ck::Backend& backend, const platform::ck::Caller& caller,
                            std::int64_t ruleCount)
{
    const auto details = wholeStore(ruleCount);
    std::vector<platform::ck::Record> records;
    for (const auto& profile : details.addedBlockerProfiles) {
        records.push_back(*qm::BlockerProfileRecord(*profile, qm::SyncRecordOperation::save)
                               .convertToRecord(qm::CloudController::kDataZoneName));
    }
    for (const auto& rule : details.addedCustomRules) {
        records.push_back(*qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save)
                               .convertToRecord(qm::CloudController::kDataZoneName));
    }
    platform::ck::CloudServer server(backend);
    const platform::ck::RecordZoneID zone{std::string(qm::CloudController::kDataZoneName)};
    if (server.modifyZones(caller, {{zone}}, {}).error) {
        return false;
    }
    for (std::size_t start = 0; start < records.size(); start += 400) {
        const std::vector<platform::ck::Record> chunk(
            records.begin() + static_cast<std::ptrdiff_t>(start),
            records.begin() + static_cast<std::ptrdiff_t>(std::min(start + 400, records.size())));
        if (server.modifyRecords(caller, chunk, {}).error) {
            return false;
        }
    }
    return true;
}

} // namespace qmbench
