/*
 * Serves paged change feeds inside one backend transaction: the database feed lists zones changed
 * after a token, and the zone feed hands each requested zone's changed and deleted records to a
 * receiver page by page. A token carries kind, scope, zone name, epoch and a change number;
 * tokenStart turns it into the change number to read after, and tokenAt makes the token at a
 * page's end. ZoneFetch takes requests in order, calling receivePage for each page and then
 * endZone once for the zone, the order ZoneChangesCollector relies on to group pages. Injected
 * faults can stop a fetch after a set number of pages, for the whole operation or for one zone.
 */
#include "platform/cloudkit/ChangeTokenCodec.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/CloudServerSupport.h"

#include <algorithm>

namespace platform::ck {
namespace {

using namespace detail;
using Kind = ChangeTokenContent::Kind;

// Used when a token cannot be read or no longer matches; the text is "database" or the zone's
// name.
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
    // No token means reading from the very start, after change 0.
    if (!token) {
        return 0;
    }
    const auto content = decodeChangeToken(*token);
    // A token from an earlier epoch, such as from before a zone was made again, is refused; so is
    // a number past lastChange: with lastChange 40, a token at 41 is expired while one at 40
    // simply reads nothing new.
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

    // A null fault never stops; otherwise a count of afterPages or more stops, so afterPages 0
    // lets no page through and afterPages 2 at most two.
    bool stopsAfter(std::size_t pages) const
    {
        return fault && static_cast<std::int64_t>(pages) >= fault->afterPages;
    }
};

DatabaseChangesResult fetchDatabaseChangesIn(BackendTransaction& tx, const Caller& caller,
                                             const std::optional<ServerChangeToken>& previousToken)
{
    DatabaseChangesResult result;
    // The fault is counted down whatever its scope, but only an operation-scope fault affects this
    // feed.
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
        // Reading one more than a page tells whether more come: with a page size of 3 and 4 zones
        // after start, the page keeps 3, says moreComing, and the next read starts after the third
        // zone's change number.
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
    // With an operation fault the fetch fails even when the zones ran out before afterPages pages;
    // the pages already made stay in the result, but no final token is given.
    if (pageFault.fault) {
        result.error = faultError(*pageFault.fault);
        return result;
    }
    // The final token sits at the database's latest change rather than the last listed zone's: a
    // zone last changed at 12 with the database at 15 gives a token at 15.
    result.finalToken = tokenAt(tokenContent, database.changeNumber);
    return result;
}

Error storeFailure()
{
    return Error::make(ErrorCode::internalError, "the cloud store failed during the fetch");
}

// A page of a zone's changes and the change number it ends at.
struct ReadPage {
    ZoneChangesPage changes;
    // Where the next read starts.
    std::int64_t lastChange = 0;
};

// The page of the zone's changes read with one more than a page (which
// says that more are coming); an error when a record cannot be read.
Expected<ReadPage> pageOf(std::vector<StoredRecord> records, const ChangeTokenContent& tokenContent)
{
    // Callers pass only a non-empty list, which the back() call below needs; deletions are listed
    // without decoding any fields.
    ReadPage page;
    page.changes.moreComing = records.size() > CloudServer::kPageSize;
    records.resize(std::min(records.size(), CloudServer::kPageSize));
    for (const auto& stored : records) {
        if (stored.deleted) {
            page.changes.changes.emplace_back(RecordDeletion{stored.recordID, stored.recordType});
        } else if (auto record = storedRecord(stored)) {
            page.changes.changes.emplace_back(std::move(*record));
        } else {
            // One unreadable record fails the whole page, and with it the zone, rather than being
            // skipped.
            return Error::make(ErrorCode::internalError,
                               "record " + stored.recordID.recordName + " cannot be read");
        }
    }
    // The token sits at the last kept record, not at the extra one read to detect more.
    page.lastChange = records.back().changeNumber;
    page.changes.token = tokenAt(tokenContent, page.lastChange);
    return page;
}

// A zone-changes fetch, zone by zone, handing each page on as it is made.
class ZoneFetch {
public:
    // Holds references to the caller and to the fault, so the optional fault passed in must
    // outlive this object; the database state is read once here and bounds every zone's token.
    ZoneFetch(BackendTransaction& tx, const Caller& caller, const std::optional<Fault>& fault,
              ZoneChangesReceiver& receiver)
        : m_tx(tx)
        , m_caller(caller)
        , m_fault(fault)
        , m_receiver(receiver)
        , m_database(tx.database(caller.scope))
    {
        if (m_fault && m_fault->scope == FaultScope::operation) {
            m_operationFault.fault = &*m_fault;
        }
    }

    // False when the operation stopped at this zone.
    bool fetch(const ZoneChangesRequest& request)
    {
        auto end = fetchPages(request);
        if (m_tx.failed()) {
            // A failed transaction overrides whatever the zone produced and, with goOn false,
            // stops the whole operation.
            end = {std::nullopt, storeFailure(), false};
        }
        if (end.error) {
            m_zoneErrors.push_back({request.zoneID, *end.error});
        }
        // Each zone that reaches this point gets exactly one endZone, holding either a final token
        // or an error; zones after a stop get none.
        m_receiver.endZone(request.zoneID, end.finalToken, end.error);
        return end.goOn;
    }

    // The operation's fault (also one that allowed more pages than there
    // were), else a partial failure holding the zones' errors, if any.
    std::optional<Error> operationError() const
    {
        if (m_operationFault.fault) {
            return faultError(*m_operationFault.fault);
        }
        if (m_zoneErrors.empty()) {
            return std::nullopt;
        }
        auto partial = Error::make(ErrorCode::partialFailure, "some zones failed");
        partial.partialErrorsByZoneID = m_zoneErrors;
        return partial;
    }

private:
    struct ZoneEnd {
        // Nothing when the zone failed.
        std::optional<ServerChangeToken> finalToken;
        std::optional<Error> error;
        // False when the operation stops at this zone.
        bool goOn = true;
    };

    ZoneEnd fetchPages(const ZoneChangesRequest& request)
    {
        const auto& name = request.zoneID.zoneName;
        const auto zone = m_tx.zone(m_caller.scope, name);
        if (auto error = zoneUnavailable(zone, name)) {
            // An unavailable zone fails only itself; goOn stays true, so later zones are still
            // fetched.
            return {std::nullopt, std::move(error)};
        }
        PageFault zoneFault;
        if (faultHits(m_fault, FaultScope::zone, name)) {
            zoneFault.fault = &*m_fault;
        }
        const ChangeTokenContent tokenContent{Kind::zone, m_caller.scope, name, zone->epoch, 0};
        // Zone tokens are checked against the database's change number, since change numbers are
        // counted across the whole database.
        auto start = tokenStart(request.previousToken, tokenContent, m_database.changeNumber);
        if (!start) {
            return {std::nullopt, expiredToken(name)};
        }
        std::size_t zonePages = 0;
        while (true) {
            // The operation fault counts pages across all zones and stops the whole fetch; a zone
            // fault counts only this zone's pages and fails just this zone.
            if (m_operationFault.stopsAfter(m_pagesDelivered)) {
                return {std::nullopt, faultError(*m_operationFault.fault), false};
            }
            if (zoneFault.stopsAfter(zonePages)) {
                return {std::nullopt, faultError(*zoneFault.fault)};
            }
            auto records =
                m_tx.recordsChangedAfter(m_caller.scope, name, *start, CloudServer::kPageSize + 1);
            // An empty read ends the zone; a transaction failure is left for fetch to turn into
            // storeFailure.
            if (records.empty() || m_tx.failed()) {
                break;
            }
            auto page = pageOf(std::move(records), tokenContent);
            if (!page) {
                return {std::nullopt, page.error()};
            }
            *start = page->lastChange;
            const bool moreComing = page->changes.moreComing;
            // moreComing was copied beforehand because the page is moved into the receiver here.
            m_receiver.receivePage(request.zoneID, std::move(page->changes));
            ++zonePages;
            ++m_pagesDelivered;
            if (!moreComing) {
                break;
            }
        }
        if (zoneFault.fault) {
            return {std::nullopt, faultError(*zoneFault.fault)};
        }
        // The final token covers the zone's own change number too: a zone made again at change 30
        // with no records, fetched without a token, reads nothing and ends at 30 rather than 0.
        return {tokenAt(tokenContent, std::max(*start, zone->changeNumber)), std::nullopt};
    }

    BackendTransaction& m_tx;
    const Caller& m_caller;
    const std::optional<Fault>& m_fault;
    ZoneChangesReceiver& m_receiver;
    DatabaseState m_database;
    PageFault m_operationFault;
    std::size_t m_pagesDelivered = 0;
    std::vector<PartialError<RecordZoneID>> m_zoneErrors;
};

std::optional<Error> fetchZoneChangesIn(BackendTransaction& tx, const Caller& caller,
                                        const std::vector<ZoneChangesRequest>& requests,
                                        ZoneChangesReceiver& receiver)
{
    const auto fault = takeFault(tx, caller, OperationKind::fetchRecordZoneChanges);
    ZoneFetch fetch(tx, caller, fault, receiver);
    for (const auto& request : requests) {
        if (!fetch.fetch(request)) {
            break;
        }
    }
    return fetch.operationError();
}

// Keeps every page of a fetch, each zone's in its outcome.
class ZoneChangesCollector final : public ZoneChangesReceiver {
public:
    void receivePage(const RecordZoneID& zoneID, ZoneChangesPage page) override
    {
        current(zoneID).pages.push_back(std::move(page));
    }

    void endZone(const RecordZoneID& zoneID, const std::optional<ServerChangeToken>& finalToken,
                 const std::optional<Error>& error) override
    {
        auto& outcome = current(zoneID);
        outcome.finalToken = finalToken;
        outcome.error = error;
        ++m_ended;
    }

    std::vector<ZoneChangesOutcome> take() { return std::move(m_zones); }

private:
    ZoneChangesOutcome& current(const RecordZoneID& zoneID)
    {
        // A new outcome starts whenever every earlier one has ended, so a zone's pages must come
        // before its endZone; a zone requested twice gets two outcomes.
        if (m_zones.size() == m_ended) {
            m_zones.emplace_back().zoneID = zoneID;
        }
        return m_zones.back();
    }

    std::vector<ZoneChangesOutcome> m_zones;
    // The zones whose end came.
    std::size_t m_ended = 0;
};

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
    // On a transaction failure the collected outcomes are dropped and the result holds only the
    // failure.
    return transactResult<ZoneChangesResult>(m_backend, [&](BackendTransaction& tx) {
        ZoneChangesCollector collector;
        ZoneChangesResult result;
        result.error = fetchZoneChangesIn(tx, caller, zones, collector);
        result.zones = collector.take();
        return result;
    });
}

std::optional<Error> CloudServer::fetchZoneChanges(const Caller& caller,
                                                   const std::vector<ZoneChangesRequest>& zones,
                                                   ZoneChangesReceiver& receiver)
{
    std::optional<Error> error;
    // The receiver may already hold pages by the time a transaction failure is returned; that
    // failure then replaces the fetch's own error.
    if (auto failure = m_backend.transact([&](BackendTransaction& tx) {
            error = fetchZoneChangesIn(tx, caller, zones, receiver);
        })) {
        return failure;
    }
    return error;
}

} // namespace platform::ck
