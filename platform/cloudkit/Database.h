#pragma once

#include "platform/cloudkit/CloudSession.h"
#include "platform/cloudkit/Operation.h"

#include <memory>

namespace platform::ck {

// Whose records a database holds: the user's own, or those that every user
// of the container shares.
enum class DatabaseScope { privateScope, publicScope };

// A database of a container: the user's private database, or its public one.
// The stand-in keeps no shared public data: an operation of the public
// database fails with a permission failure (10) once the network and the
// account have been checked, and the cloud is never asked.
class Database {
public:
    explicit Database(std::shared_ptr<CloudSession> session,
                      DatabaseScope scope = DatabaseScope::privateScope);

    DatabaseScope databaseScope() const { return m_scope; }

    // Runs the operation once, on a global queue of its quality of service:
    // with the network down (the home's network switch) it fails with 3
    // before the cloud is touched; without an available account with 9;
    // while a hang fault holds it, it waits (looking again every 0.25 s on
    // the dispatch clock); then it asks the cloud and calls back. Adding an
    // operation a second time is logged and ignored.
    void add(std::shared_ptr<Operation> operation);

private:
    std::shared_ptr<CloudSession> m_session;
    DatabaseScope m_scope;
};

} // namespace platform::ck
