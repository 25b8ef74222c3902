#include "platform/cloudkit/Database.h"

#include "platform/DelayedDispatch.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/PollTimer.h"

namespace platform::ck {

// Runs added operations; a friend of Operation.
class OperationRunner {
public:
    static void run(const std::shared_ptr<CloudSession>& session,
                    const std::shared_ptr<Operation>& operation)
    {
        if (!isNetworkOnline(session->home())) {
            return operation->fail(Error::make(ErrorCode::networkUnavailable));
        }
        const auto caller = session->caller();
        if (!caller) {
            return operation->fail(caller.error());
        }
        const auto hung = session->server().isHung(*caller, operation->kind());
        if (!hung) {
            return operation->fail(hung.error());
        }
        if (*hung) {
            after(kCloudPollSeconds, globalQueue(operation->qualityOfService),
                  [session, operation] { run(session, operation); });
            return;
        }
        operation->perform(session->server(), *caller);
    }

    static bool markAdded(Operation& operation) { return !operation.m_added.exchange(true); }
};

Database::Database(std::shared_ptr<CloudSession> session)
    : m_session(std::move(session))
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
    queue.async([session = m_session, operation = std::move(operation)] {
        OperationRunner::run(session, operation);
    });
}

} // namespace platform::ck
