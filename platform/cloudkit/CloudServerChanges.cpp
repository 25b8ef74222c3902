#include "platform/cloudkit/ChangeTokenCodec.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudServerSupport.h"

#include <algorithm>

namespace platform::ck {
namespace {

using namespace detail;
using Kind = ChangeTokenContent::Kind;

Error expiredToken(std::string_view what)
{
    return Error::make(ErrorCode::changeTokenExpired, what);
}

// Where a fetch starts: after the token's change number, when the token
// belongs to this scope, kind, zone and epoch and does not run ahead of the
// database; else nothing.
std::optional<std::int64_t> tokenStart(const std::optional<ServerChangeToken>& token,
                                       const ChangeTokenContent& expected, std::int64_t lastChange)
{
    if (!token) {
        return 0;
    }
    const auto content = decodeChangeToken(*token);
    if (!content || content->kind != expected.kind || content->scope != expected.scope ||
        content->zoneName != expected.zoneName || content->epoch != expected.epoch ||
        content->changeNumber < 0 || content->changeNumber > lastChange) {
        return std::nullopt;
    }
    return content->changeNumber;
}

ServerChangeToken tokenAt(ChangeTokenContent content, std::int64_t changeNumber)
{
    content.changeNumber = changeNumber;
    return encodeChangeToken(content);
}

// A fault that lets a fetch deliver some pages and then fails it.
struct PageFault {
    const Fault* fault = nullptr;

    bool stopsAfter(std::size_t pages) const
    {
        return fault && static_cast<std::int64_t>(pages) >= fault->afterPages;
    }
};

DatabaseChangesResult fetchDatabaseChangesIn(BackendTransaction& tx, const Caller& caller,
                                             const std::optional<ServerChangeToken>& previousToken)
{
    DatabaseChangesResult result;
    const auto fault = takeFault(tx, caller, OperationKind::fetchDatabaseChanges);
    const PageFault pageFault{fault && fault->scope == FaultScope::operation ? &*fault : nullptr};
    const auto database = tx.database(caller.scope);
    const ChangeTokenContent tokenContent{Kind::database, caller.scope, {}, database.epoch, 0};
    auto start = tokenStart(previousToken, tokenContent, database.changeNumber);
    if (!start) {
        result.error = expiredToken("database");
        return result;
    }
    while (!pageFault.stopsAfter(result.pages.size())) {
        auto zones = tx.zonesChangedAfter(caller.scope, *start, CloudServer::kPageSize + 1);
        if (zones.empty()) {
            break;
        }
        DatabaseChangesPage page;
        page.moreComing = zones.size() > CloudServer::kPageSize;
        zones.resize(std::min(zones.size(), CloudServer::kPageSize));
        for (const auto& zone : zones) {
            page.zones.push_back({{zone.zoneName}, zone.status != ZoneStatus::live});
        }
        *start = zones.back().changeNumber;
        page.token = tokenAt(tokenContent, *start);
        result.pages.push_back(std::move(page));
        if (!result.pages.back().moreComing) {
            break;
        }
    }
    if (pageFault.fault) {
        result.error = faultError(*pageFault.fault);
        return result;
    }
    result.finalToken = tokenAt(tokenContent, database.changeNumber);
    return result;
}

// One zone's part of a zone-changes fetch.
class ZoneFetch {
public:
    ZoneFetch(BackendTransaction& tx, const Caller& caller, const std::optional<Fault>& fault)
        : m_tx(tx)
        , m_caller(caller)
        , m_fault(fault)
        , m_database(tx.database(caller.scope))
    {
        if (m_fault && m_fault->scope == FaultScope::operation) {
            m_operationFault.fault = &*m_fault;
        }
    }

    // False when the operation stopped at this zone.
    bool fetch(const ZoneChangesRequest& request, ZoneChangesOutcome& outcome)
    {
        outcome.zoneID = request.zoneID;
        const auto& name = request.zoneID.zoneName;
        const auto zone = m_tx.zone(m_caller.scope, name);
        if (auto error = zoneUnavailable(zone, name)) {
            outcome.error = std::move(error);
            return true;
        }
        PageFault zoneFault;
        if (faultHits(m_fault, FaultScope::zone, name)) {
            zoneFault.fault = &*m_fault;
        }
        const ChangeTokenContent tokenContent{Kind::zone, m_caller.scope, name, zone->epoch, 0};
        auto start = tokenStart(request.previousToken, tokenContent, m_database.changeNumber);
        if (!start) {
            outcome.error = expiredToken(name);
            return true;
        }
        while (true) {
            if (m_operationFault.stopsAfter(m_pagesDelivered)) {
                outcome.error = faultError(*m_operationFault.fault);
                return false;
            }
            if (zoneFault.stopsAfter(outcome.pages.size())) {
                outcome.error = faultError(*zoneFault.fault);
                return true;
            }
            auto records =
                m_tx.recordsChangedAfter(m_caller.scope, name, *start, CloudServer::kPageSize + 1);
            if (records.empty()) {
                break;
            }
            ZoneChangesPage page;
            page.moreComing = records.size() > CloudServer::kPageSize;
            records.resize(std::min(records.size(), CloudServer::kPageSize));
            for (const auto& stored : records) {
                if (stored.deleted) {
                    page.changes.emplace_back(RecordDeletion{stored.recordID, stored.recordType});
                } else if (auto record = storedRecord(stored)) {
                    page.changes.emplace_back(std::move(*record));
                } else {
                    outcome.error =
                        Error::make(ErrorCode::internalError,
                                    "record " + stored.recordID.recordName + " cannot be read");
                    return true;
                }
            }
            *start = records.back().changeNumber;
            page.token = tokenAt(tokenContent, *start);
            outcome.pages.push_back(std::move(page));
            ++m_pagesDelivered;
            if (!outcome.pages.back().moreComing) {
                break;
            }
        }
        if (zoneFault.fault) {
            outcome.error = faultError(*zoneFault.fault);
            return true;
        }
        outcome.finalToken = tokenAt(tokenContent, std::max(*start, zone->changeNumber));
        return true;
    }

    // An operation fault that allowed more pages than there were still fails it.
    std::optional<Error> operationError() const
    {
        return m_operationFault.fault ? std::optional(faultError(*m_operationFault.fault))
                                      : std::nullopt;
    }

private:
    BackendTransaction& m_tx;
    const Caller& m_caller;
    const std::optional<Fault>& m_fault;
    DatabaseState m_database;
    PageFault m_operationFault;
    std::size_t m_pagesDelivered = 0;
};

ZoneChangesResult fetchZoneChangesIn(BackendTransaction& tx, const Caller& caller,
                                     const std::vector<ZoneChangesRequest>& requests)
{
    ZoneChangesResult result;
    const auto fault = takeFault(tx, caller, OperationKind::fetchRecordZoneChanges);
    ZoneFetch fetch(tx, caller, fault);
    for (const auto& request : requests) {
        ZoneChangesOutcome outcome;
        const bool goOn = fetch.fetch(request, outcome);
        result.zones.push_back(std::move(outcome));
        if (!goOn) {
            break;
        }
    }
    if (auto error = fetch.operationError()) {
        result.error = std::move(error);
        return result;
    }
    auto partial = Error::make(ErrorCode::partialFailure, "some zones failed");
    for (const auto& outcome : result.zones) {
        if (outcome.error) {
            partial.partialErrorsByZoneID.push_back({outcome.zoneID, *outcome.error});
        }
    }
    if (!partial.partialErrorsByZoneID.empty()) {
        result.error = std::move(partial);
    }
    return result;
}

} // namespace

DatabaseChangesResult
CloudServer::fetchDatabaseChanges(const Caller& caller,
                                  const std::optional<ServerChangeToken>& previousToken)
{
    return transactResult<DatabaseChangesResult>(m_backend, [&](BackendTransaction& tx) {
        return fetchDatabaseChangesIn(tx, caller, previousToken);
    });
}

ZoneChangesResult CloudServer::fetchZoneChanges(const Caller& caller,
                                                const std::vector<ZoneChangesRequest>& zones)
{
    return transactResult<ZoneChangesResult>(
        m_backend, [&](BackendTransaction& tx) { return fetchZoneChangesIn(tx, caller, zones); });
}

} // namespace platform::ck
