/*
 * Joins one session with a private database, a public database and an account monitor, and answers
 * account questions off the caller's thread. The databases and the monitor's home lookup all share
 * that session, so they see the same backend and the same home. accountStatus and
 * fetchUserRecordID each post their work to the global queue and capture the session by shared
 * pointer, which keeps it alive even when the container is destroyed before the work runs.
 */
#include "platform/cloudkit/Container.h"

#include "platform/GlobalQueue.h"
#include "platform/Paths.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/SqliteBackend.h"

namespace platform::ck {
namespace {

constexpr const char* kUserRecordZone = "_defaultZone";

} // namespace

std::shared_ptr<Backend> openDefaultBackend()
{
    return std::make_shared<SqliteBackend>(cloudDirectory());
}

Container::Container(std::string containerIdentifier)
    : Container(std::move(containerIdentifier), openDefaultBackend())
{
}

// m_session is declared first, so it is built before the databases and the monitor's lambda copy
// it.
Container::Container(std::string containerIdentifier, std::shared_ptr<Backend> backend,
                     std::optional<std::filesystem::path> home)
    : m_session(std::make_shared<CloudSession>(std::move(containerIdentifier), std::move(backend),
                                               std::move(home)))
    , m_privateDatabase(m_session)
    , m_publicDatabase(m_session, DatabaseScope::publicScope)
    , m_accountMonitor(this, [session = m_session] { return session->home(); })
{
}

void Container::accountStatus(
    std::function<void(AccountStatus, const std::optional<Error>&)> completion)
{
    globalQueue().async([session = m_session, completion = std::move(completion)] {
        const auto account = readAccount(session->home());
        if (!account) {
            cloudLog().error("The account cannot be read: " + account.error().description());
            // A failed account read wins over a refusal: the backend is not asked at all then.
            return completion(AccountStatus::couldNotDetermine, account.error());
        }
        if (auto refusal = session->accountRefusal()) {
            cloudLog().error("The cloud refuses the account: " + refusal->description());
            return completion(AccountStatus::couldNotDetermine, refusal);
        }
        completion(account->status, std::nullopt);
    });
}

void Container::fetchUserRecordID(
    std::function<void(const std::optional<RecordID>&, const std::optional<Error>&)> completion)
{
    globalQueue().async([session = m_session, completion = std::move(completion)] {
        // The network check comes before caller(), so a down network gives 3 even when no account
        // is available.
        if (!isNetworkOnline(session->home())) {
            return completion(std::nullopt, Error::make(ErrorCode::networkUnavailable));
        }
        const auto caller = session->caller();
        if (!caller) {
            return completion(std::nullopt, caller.error());
        }
        // The record name is the caller's user, which is the backend's own user when it names one,
        // not necessarily the account file's.
        completion(RecordID{caller->scope.user, kUserRecordZone}, std::nullopt);
    });
}

} // namespace platform::ck
