#pragma once

#include "platform/cloudkit/CloudSession.h"
#include "platform/cloudkit/Operation.h"

#include <memory>

namespace platform::ck {

// The user's private database of a container.
class Database {
public:
    explicit Database(std::shared_ptr<CloudSession> session);

    // Runs the operation once, on a global queue of its quality of service:
    // with the network down (the home's network switch) it fails with 3
    // before the cloud is touched; without an available account with 9;
    // while a hang fault holds it, it waits (looking again every 0.25 s on
    // the dispatch clock); then it asks the cloud and calls back. Adding an
    // operation a second time is logged and ignored.
    void add(std::shared_ptr<Operation> operation);

private:
    std::shared_ptr<CloudSession> m_session;
};

} // namespace platform::ck
