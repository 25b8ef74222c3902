#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PostgresTransaction.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ck {

// The cloud on a PostgreSQL server (the schema of PgSchema.h), for users
// with several machines. One connection, made on first use and again after
// it was lost; transactions of one object run one at a time, each as one
// server transaction (READ COMMITTED; writers lock their change counter
// first). Before its first transaction a connection checks the schema
// version and, for a client, that its role is no superuser, bypasses no
// row-level security and owns no table: any of these fails every
// transaction (internal error). Failures: server unreachable 3, the login
// refused 9, the connection lost during a check or a transaction 4,
// anything else 1; each is logged once until it changes or the server works
// again, libpq's message without the password and the address without
// password or parameters. A connection
// waits at most 10 s for a server that does not answer, unless the address
// names its own connect_timeout.
class PostgresBackend final : public Backend {
public:
    explicit PostgresBackend(std::string url, ServerAccess access = ServerAccess::client);
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    std::optional<Error> transact(const Work& work) override;
    std::string location() const override;
    // A client's user is the role it logs in as; the administration serves
    // every user (nothing).
    Expected<std::optional<std::string>> serverUser() override;
    // A client's doorbell listens on a connection of its own (PushListener);
    // the administration has none.
    std::unique_ptr<PushDoorbell> listenForPushes(std::function<void()> ring) override;

private:
    // A usable connection, made when there is none or it was lost; else the
    // error. With m_mutex held.
    std::optional<Error> connect();
    std::optional<Error> checkConnection(pg::PgConnection& connection);
    // Logs the problem unless it is the one logged last; the error.
    Error problem(ErrorCode code, const std::string& message);
    // The connection went while it was used (network failure 4).
    Error lostConnection(const std::string& message);
    // After a success: a problem logged before is over.
    void recovered();
    std::optional<Error> transactOnce(const Work& work, bool& retry);

    const std::string m_url;
    const ServerAccess m_access;
    std::mutex m_mutex;
    std::unique_ptr<pg::PgConnection> m_connection;
    // current_user of the connection.
    std::string m_role;
    std::string m_lastProblem;
};

} // namespace platform::ck
