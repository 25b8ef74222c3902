// The cloud operations of sync.

#include "app/sync/CloudOperations.h"

#include "platform/cloudkit/FetchRecordZoneChangesOperation.h"
#include "platform/cloudkit/FetchSubscriptionsOperation.h"
#include "platform/cloudkit/ModifyRecordZonesOperation.h"
#include "platform/cloudkit/ModifyRecordsOperation.h"
#include "platform/cloudkit/ModifySubscriptionsOperation.h"

#include <map>

namespace qm {

// Holds the container by reference, and keeps a copy of the zone ID in a const member that every
// query uses.
CloudOperations::CloudOperations(platform::ck::Container& container,
                                 platform::ck::RecordZoneID dataZoneID)
    : m_container(container)
    , m_dataZoneID(std::move(dataZoneID))
{
}

void CloudOperations::modifySubscriptions(
    std::vector<platform::ck::Subscription> subscriptionsToSave,
    std::vector<std::string> subscriptionIDsToDelete, ErrorCompletion completion)
{
    // The operation takes ownership of the moved vectors, so the caller's lists are consumed by
    // this call.
    auto operation = std::make_shared<platform::ck::ModifySubscriptionsOperation>(
        std::move(subscriptionsToSave), std::move(subscriptionIDsToDelete));
    // The wrapper drops the saved and deleted lists the operation reports and passes on only its
    // error.
    operation->modifySubscriptionsCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    run(std::move(operation));
}

void CloudOperations::fetchSubscriptions(SubscriptionsCompletion completion)
{
    auto operation = std::make_shared<platform::ck::FetchSubscriptionsOperation>();
    // The caller's completion is installed as it is, because its signature already matches the
    // operation's block.
    operation->fetchSubscriptionCompletionBlock = std::move(completion);
    run(std::move(operation));
}

void CloudOperations::modifyZones(std::vector<platform::ck::RecordZone> zonesToSave,
                                  std::vector<platform::ck::RecordZoneID> zoneIDsToDelete,
                                  ErrorCompletion completion)
{
    auto operation = std::make_shared<platform::ck::ModifyRecordZonesOperation>(
        std::move(zonesToSave), std::move(zoneIDsToDelete));
    operation->modifyRecordZonesCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    // run sets the user-initiated quality of service before adding the operation to the private
    // database.
    run(std::move(operation));
}

void CloudOperations::modifyRecords(std::vector<platform::ck::Record> recordsToSave,
                                    std::vector<platform::ck::RecordID> recordIDsToDelete,
                                    ErrorCompletion completion)
{
    auto operation = std::make_shared<platform::ck::ModifyRecordsOperation>(
        std::move(recordsToSave), std::move(recordIDsToDelete));
    operation->modifyRecordsCompletionBlock =
        [completion = std::move(completion)](const auto&, const auto&, const auto& error) {
            completion(error);
        };
    run(std::move(operation));
}

void CloudOperations::queryRecords(std::string_view recordType, QueryCompletion completion)
{
    // Fetches the changes of the data zone alone and passes an empty configuration map. Records
    // are filtered by type here, in recordChangedBlock, after they arrive.
    auto operation = std::make_shared<platform::ck::FetchRecordZoneChangesOperation>(
        std::vector<platform::ck::RecordZoneID>{m_dataZoneID},
        std::map<platform::ck::RecordZoneID, platform::ck::ZoneConfiguration>{});
    // The vector is shared by the two blocks: the per-record block fills it and the completion
    // hands it over. The shared_ptr keeps it alive as long as either block is held.
    auto records = std::make_shared<std::vector<platform::ck::Record>>();
    operation->recordChangedBlock = [records,
                                     type = std::string(recordType)](platform::ck::Record record) {
        // Records of every other type are dropped as they arrive.
        if (record.recordType() == type) {
            records->push_back(std::move(record));
        }
    };
    operation->fetchRecordZoneChangesCompletionBlock =
        [records,
         completion = std::move(completion)](const std::optional<platform::ck::Error>& error) {
            // The collected records are moved out to the caller together with the operation's
            // error, so the shared vector is left emptied afterwards.
            completion(std::move(*records), error);
        };
    run(std::move(operation));
}

} // namespace qm
