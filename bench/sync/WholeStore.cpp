/*
 * Builds one benchmark data set of 50 profiles with custom rules shared evenly among them.
 * wholeStore returns that set in memory as an SWCloudSync. storeWholeStoreInCloud writes the same
 * profiles and rules as records into the cloud's data zone, creating the zone first. Both
 * functions make rule IDs the same way, so the two sets match record for record.
 */
#include "WholeStore.h"

#include "BenchmarkRules.h"
#include "app/sync/CloudController.h"
#include "model/BlockerProfileRecord.h"
#include "model/CustomRuleRecord.h"

#include <memory>
#include <vector>

namespace qmbench {

std::string syncProfileID(int index)
{
    // Adding 1,000,000 gives every index below 9,000,000 a seven-digit number, so index 7 becomes
    // "p1000007" and the IDs sort as strings in index order.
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
    // Integer division drops the remainder: 1,025 rules give 20 per profile, so 1,000 rules in
    // all.
    const std::int64_t rulesPerProfile = ruleCount / kSyncProfiles;
    for (int index = 0; index < kSyncProfiles; ++index) {
        // Profile n's rules take IDs from 1,000,000,000 + n × rulesPerProfile, so the profiles'
        // ranges follow one another without overlap.
        const auto rules = makeCustomRules(rulesPerProfile, syncProfileID(index),
                                           1'000'000'000 + index * rulesPerProfile);
        details.addedCustomRules.insert(details.addedCustomRules.end(), rules.begin(), rules.end());
    }
    return details;
}

bool storeWholeStoreInCloud(platform::ck::Backend& backend, const platform::ck::Caller& caller,
                            std::int64_t ruleCount)
{
    constexpr std::size_t kChunk = 400;
    platform::ck::CloudServer server(backend);
    const platform::ck::RecordZoneID zone{std::string(qm::CloudController::kDataZoneName)};
    if (server.modifyZones(caller, {{zone}}, {}).error) {
        return false;
    }
    // The records are made a chunk at a time, so that the set-up leaves no
    // large heap behind for the measured work.
    std::vector<platform::ck::Record> chunk;
    const auto send = [&] {
        const bool saved = !server.modifyRecords(caller, chunk, {}).error;
        chunk.clear();
        return saved;
    };
    for (const auto& profile : makeSyncProfiles()) {
        // All 50 profile records go out in one request before any rule record is made.
        chunk.push_back(*qm::BlockerProfileRecord(*profile, qm::SyncRecordOperation::save)
                             .convertToRecord(qm::CloudController::kDataZoneName));
    }
    if (!send()) {
        return false;
    }
    const std::int64_t rulesPerProfile = ruleCount / kSyncProfiles;
    for (int index = 0; index < kSyncProfiles; ++index) {
        const auto rules = makeCustomRules(rulesPerProfile, syncProfileID(index),
                                           1'000'000'000 + index * rulesPerProfile);
        for (const auto& rule : rules) {
            chunk.push_back(*qm::CustomRuleRecord(*rule, qm::SyncRecordOperation::save)
                                 .convertToRecord(qm::CloudController::kDataZoneName));
            // Each full chunk of 400 is sent at once and then cleared by send, so at most 400 rule
            // records are held at a time. The first failed request stops the upload.
            if (chunk.size() == kChunk && !send()) {
                return false;
            }
        }
    }
    // Sends the last, partial chunk. With 20,000 rules every chunk is full, and nothing is left
    // here to send.
    return chunk.empty() || send();
}

} // namespace qmbench
