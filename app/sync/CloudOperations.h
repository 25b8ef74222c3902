#pragma once

#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Error.h"
#include "platform/cloudkit/RecordZone.h"
#include "platform/cloudkit/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The cloud operations of sync, each one operation on the container's
// private database, run for the user who waits for it (user initiated). The
// completions run on the stand-in's threads. Holds no state of its own.
class CloudOperations {
public:
    using ErrorCompletion = std::function<void(const std::optional<platform::ck::Error>&)>;
    using QueryCompletion = std::function<void(std::vector<platform::ck::Record> records,
                                               const std::optional<platform::ck::Error>& error)>;
    using SubscriptionsCompletion = std::function<void(
        const std::vector<platform::ck::Subscription>&, const std::optional<platform::ck::Error>&)>;

    // The container must outlive the operations.
    CloudOperations(platform::ck::Container& container, platform::ck::RecordZoneID dataZoneID);

    const platform::ck::RecordZoneID& dataRecordZoneID() const { return m_dataZoneID; }
    // The container's public database: kept, never used (every operation of
    // sync runs on the private one).
    platform::ck::Database& publicDatabase() { return m_container.publicCloudDatabase(); }

    // The container's private database, where every operation of sync runs.
    platform::ck::Database& privateDatabase() { return m_container.privateCloudDatabase(); }

    // Adds the operation to the private database, user initiated.
    template <typename Operation> void run(std::shared_ptr<Operation> operation)
    {
        operation->qualityOfService = platform::QualityOfService::userInitiated;
        privateDatabase().add(std::move(operation));
    }

    // The completion gets the operation's error.
    void modifySubscriptions(std::vector<platform::ck::Subscription> subscriptionsToSave,
                             std::vector<std::string> subscriptionIDsToDelete,
                             ErrorCompletion completion);
    void fetchSubscriptions(SubscriptionsCompletion completion);
    void modifyZones(std::vector<platform::ck::RecordZone> zonesToSave,
                     std::vector<platform::ck::RecordZoneID> zoneIDsToDelete,
                     ErrorCompletion completion);
    void modifyRecords(std::vector<platform::ck::Record> recordsToSave,
                       std::vector<platform::ck::RecordID> recordIDsToDelete,
                       ErrorCompletion completion);
    // Every record of the type in the zone "DataZone" (a fetch of the whole
    // zone, keeping that type's records).
    void queryRecords(std::string_view recordType, QueryCompletion completion);

private:
    platform::ck::Container& m_container;
    const platform::ck::RecordZoneID m_dataZoneID;
};

} // namespace qm
