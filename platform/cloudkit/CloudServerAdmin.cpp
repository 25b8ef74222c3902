/*
 * Carries out the cloud's administration: faults, ending zones, expiring tokens, quota, limits and
 * a JSON dump. Each call is one backend transaction, and calls that count a change or rewrite a
 * database's state lock its scope first. Refusals decided inside the work, such as an unknown zone
 * or fault, are kept in a local and returned after the transaction, with a backend failure taking
 * precedence.
 */
#include "platform/cloudkit/CloudJson.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudServerSupport.h"
#include "platform/cloudkit/RecordFieldCodec.h"

#include <algorithm>
#include <limits>

namespace platform::ck {

using namespace detail;

namespace {

// Ends a zone's life as given, its records with it; other devices hear of it.
std::optional<Error> endZone(Backend& backend, const Scope& scope, std::string_view zoneName,
                             ZoneStatus status)
{
    // Set by the work when it refuses; the transaction still commits, having written nothing.
    std::optional<Error> result;
    auto failure = backend.transact([&](BackendTransaction& tx) {
        // Locked before the zone is read, as ending it counts a change.
        tx.lockDatabase(scope);
        auto zone = tx.zone(scope, zoneName);
        // Missing and removed zones cannot end again, and a user deletion also needs a live zone:
        // removeZone on a deletedByUser zone marks it removed, while deleteZoneByUser on it gives
        // zoneNotFound.
        const bool gone = !zone || zone->status == ZoneStatus::removed ||
                          (status == ZoneStatus::deletedByUser && zone->status != ZoneStatus::live);
        if (gone) {
            result = Error::make(ErrorCode::zoneNotFound, zoneName);
            return;
        }
        auto database = tx.database(scope);
        // The purge reports the bytes its live records took, so the used bytes keep matching the
        // live records.
        database.usedBytes -= tx.purgeZoneRecords(scope, zoneName);
        zone->status = status;
        // The zone takes the database's next change number, so database fetches after an older
        // token report it; the database is written back afterwards to keep the counter.
        zone->changeNumber = nextChange(database);
        tx.putZone(scope, *zone);
        tx.putDatabase(scope, database);
        // The caller has no device, as no device made this change.
        queuePushes(tx, Caller{scope, {}});
    });
    // A backend failure outranks the refusal; otherwise the refusal, or nothing.
    return failure ? failure : result;
}

const char* zoneStatusName(ZoneStatus status)
{
    switch (status) {
    case ZoneStatus::live:
        return "live";
    case ZoneStatus::deletedByUser:
        return "deletedByUser";
    case ZoneStatus::removed:
        return "removed";
    }
    // Only for a stored value that matches no enumerator.
    return "unknown";
}

nlohmann::json recordJson(const StoredRecord& record)
{
    // The tag is derived from the last change number, as a record's change number is also its tag.
    nlohmann::json object = {
        {"name", record.recordID.recordName},
        {"type", record.recordType},
        {"tag", changeTag(record.changeNumber)},
        {"size", record.size},
    };
    if (record.deleted) {
        object["deleted"] = true;
    } else {
        // Tombstones show no fields; the codec's text is parsed without exceptions, so text that
        // is not JSON becomes a discarded value.
        object["fields"] = nlohmann::json::parse(record.fields, nullptr, false);
    }
    return object;
}

nlohmann::json databaseJson(BackendTransaction& tx, const Scope& scope)
{
    const auto database = tx.database(scope);
    nlohmann::json zones = nlohmann::json::array();
    for (const auto& zone : tx.zones(scope)) {
        nlohmann::json records = nlohmann::json::array();
        // Change number 0 with no limit: every record and tombstone of the zone, in change order.
        for (const auto& record : tx.recordsChangedAfter(scope, zone.zoneName, 0,
                                                         std::numeric_limits<std::size_t>::max())) {
            records.push_back(recordJson(record));
        }
        zones.push_back({{"name", zone.zoneName},
                         {"status", zoneStatusName(zone.status)},
                         {"epoch", zone.epoch},
                         {"change", zone.changeNumber},
                         {"records", std::move(records)}});
    }
    nlohmann::json subscriptions = nlohmann::json::array();
    for (const auto& subscription : tx.subscriptions(scope)) {
        subscriptions.push_back(
            {{"id", subscription.subscriptionID},
             {"contentAvailable", subscription.notificationInfo.shouldSendContentAvailable},
             {"soundName", subscription.notificationInfo.soundName}});
    }
    nlohmann::json devices = nlohmann::json::array();
    for (const auto& device : tx.devices(scope)) {
        devices.push_back({{"id", device}, {"pendingPushes", tx.pushes(scope, device)}});
    }
    return {
        {"container", scope.container},
        {"user", scope.user},
        {"epoch", database.epoch},
        {"change", database.changeNumber},
        {"usedBytes", database.usedBytes},
        {"quotaBytes",
         database.quotaBytes ? nlohmann::json(*database.quotaBytes) : nlohmann::json()},
        {"zones", std::move(zones)},
        {"subscriptions", std::move(subscriptions)},
        {"devices", std::move(devices)},
    };
}

} // namespace

Expected<std::int64_t> CloudServer::addFault(const Fault& fault)
{
    return transactExpected<std::int64_t>(
        m_backend,
        [&](BackendTransaction& tx) -> Expected<std::int64_t> { return tx.addFault(fault); });
}

std::optional<Error> CloudServer::clearFaults(std::optional<std::int64_t> faultID)
{
    std::optional<Error> result;
    auto failure = m_backend.transact([&](BackendTransaction& tx) {
        // A named fault must exist, else unknownItem; with no identifier every fault goes, even
        // when there is none.
        if (faultID) {
            const auto faults = tx.faults();
            const bool known = std::any_of(faults.begin(), faults.end(), [&](const Fault& fault) {
                return fault.faultID == *faultID;
            });
            if (!known) {
                result = Error::make(ErrorCode::unknownItem, "fault " + std::to_string(*faultID));
                return;
            }
        }
        tx.removeFaults(faultID);
    });
    return failure ? failure : result;
}

Expected<std::vector<Fault>> CloudServer::faults()
{
    return transactExpected<std::vector<Fault>>(
        m_backend,
        [](BackendTransaction& tx) -> Expected<std::vector<Fault>> { return tx.faults(); });
}

std::optional<Error> CloudServer::deleteZoneByUser(const Scope& scope, std::string_view zoneName)
{
    return endZone(m_backend, scope, zoneName, ZoneStatus::deletedByUser);
}

std::optional<Error> CloudServer::removeZone(const Scope& scope, std::string_view zoneName)
{
    return endZone(m_backend, scope, zoneName, ZoneStatus::removed);
}

std::optional<Error> CloudServer::expireTokens(const std::optional<Scope>& scope)
{
    return m_backend.transact([&](BackendTransaction& tx) {
        // The one scope asked for, else every scope that has a database.
        const auto scopes = scope ? std::vector<Scope>{*scope} : tx.scopes();
        for (const auto& expiring : scopes) {
            tx.lockDatabase(expiring);
            auto database = tx.database(expiring);
            // Tokens carry the epoch they were made in, so raising the database's epoch and each
            // zone's epoch is what expires them; change numbers stay as they are.
            ++database.epoch;
            tx.putDatabase(expiring, database);
            // Each zone is changed as a copy, deleted ones included, so a zone's next life also
            // starts past old tokens.
            for (auto zone : tx.zones(expiring)) {
                ++zone.epoch;
                tx.putZone(expiring, zone);
            }
        }
    });
}

std::optional<Error> CloudServer::setQuota(const Scope& scope,
                                           std::optional<std::int64_t> quotaBytes)
{
    return m_backend.transact([&](BackendTransaction& tx) {
        // Locked like a change, so this read and write of the state cannot interleave with another
        // writer's.
        tx.lockDatabase(scope);
        auto database = tx.database(scope);
        database.quotaBytes = quotaBytes;
        tx.putDatabase(scope, database);
    });
}

Expected<Limits> CloudServer::limits()
{
    return transactExpected<Limits>(
        m_backend, [](BackendTransaction& tx) -> Expected<Limits> { return tx.limits(); });
}

std::optional<Error> CloudServer::setLimits(const Limits& limits)
{
    return m_backend.transact([&](BackendTransaction& tx) { tx.putLimits(limits); });
}

Expected<std::string> CloudServer::dump()
{
    return transactExpected<std::string>(
        m_backend, [&](BackendTransaction& tx) -> Expected<std::string> {
            nlohmann::json faults = nlohmann::json::array();
            for (const auto& fault : tx.faults()) {
                faults.push_back(faultJson(fault));
            }
            nlohmann::json databases = nlohmann::json::array();
            for (const auto& scope : tx.scopes()) {
                databases.push_back(databaseJson(tx, scope));
            }
            // Faults, limits and databases are all read in this one transaction, so the dump shows
            // a single moment.
            const nlohmann::json dump = {
                {"location", m_backend.location()},
                {"limits", limitsJson(tx.limits())},
                {"faults", std::move(faults)},
                {"databases", std::move(databases)},
            };
            // Indented by two; invalid UTF-8 is replaced instead of throwing.
            return dump.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        });
}

} // namespace platform::ck
