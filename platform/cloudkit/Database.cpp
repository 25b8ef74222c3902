/*
 * Queues a database's operations and drives each one through a series of checks before it reaches
 * the cloud server. add marks an operation as added and posts it to the global queue of its
 * quality of service. OperationRunner::run then checks the network, the caller, the scope and the
 * server's hang state, in that order, and finally lets the operation perform against the server. A
 * hung operation is posted again after the poll interval, and all the checks run again from the
 * start.
 */
#include "platform/cloudkit/Database.h"

#include "platform/DelayedDispatch.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/PollTimer.h"

namespace platform::ck {

// Runs added operations; a friend of Operation.
class OperationRunner {
public:
    static void run(const std::shared_ptr<CloudSession>& session, DatabaseScope scope,
                    const std::shared_ptr<Operation>& operation)
    {
        if (!isNetworkOnline(session->home())) {
            return operation->fail(Error::make(ErrorCode::networkUnavailable));
        }
        const auto caller = session->caller();
        if (!caller) {
            return operation->fail(caller.error());
        }
        if (scope == DatabaseScope::publicScope) {
            return operation->fail(
                Error::make(ErrorCode::permissionFailure, "this cloud keeps no public database"));
        }
        const auto hung = session->server().isHung(*caller, operation->kind());
        if (!hung) {
            return operation->fail(hung.error());
        }
        if (*hung) {
            // Each retry repeats every check, so a network that goes down or an account that
            // disappears during a hang fails the operation instead of leaving it waiting.
            after(kCloudPollSeconds, globalQueue(operation->qualityOfService),
                  [session, scope, operation] { run(session, scope, operation); });
            return;
        }
        operation->perform(session->server(), *caller);
    }

    // exchange returns the previous flag, so this is true only for the first add.
    static bool markAdded(Operation& operation) { return !operation.m_added.exchange(true); }
};

Database::Database(std::shared_ptr<CloudSession> session, DatabaseScope scope)
    : m_session(std::move(session))
    , m_scope(scope)
{
}

void Database::add(std::shared_ptr<Operation> operation)
{
    if (!operation) {
        cloudLog().fault("No cloud operation was added");
        return;
    }
    if (!OperationRunner::markAdded(*operation)) {
        cloudLog().fault("A cloud operation was added twice; it runs once");
        return;
    }
    auto& queue = globalQueue(operation->qualityOfService);
    queue.async([session = m_session, scope = m_scope, operation = std::move(operation)] {
        OperationRunner::run(session, scope, operation);
    });
}

} // namespace platform::ck
