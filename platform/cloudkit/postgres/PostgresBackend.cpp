#include "platform/cloudkit/postgres/PostgresBackend.h"

#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/postgres/PgSecrets.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"
#include "platform/cloudkit/postgres/PushListener.h"
#include "platform/cloudkit/postgres/ServerAddress.h"

namespace platform::ck {

namespace {

// How long a connection waits for a server that does not answer, unless the
// address says otherwise.
constexpr int kConnectTimeoutSeconds = 10;

} // namespace

PostgresBackend::PostgresBackend(std::string url, ServerAccess access)
    : m_url(withConnectTimeout(url, kConnectTimeoutSeconds))
    , m_access(access)
{
}

PostgresBackend::~PostgresBackend() = default;

std::string PostgresBackend::location() const
{
    return pg::urlForLog(m_url);
}

void PostgresBackend::recovered()
{
    if (!m_lastProblem.empty()) {
        cloudLog().info("The cloud server " + location() + " works again");
        m_lastProblem.clear();
    }
}

Error PostgresBackend::problem(ErrorCode code, const std::string& message)
{
    const auto text = "the cloud server " + location() + ": " + message;
    if (text != m_lastProblem) {
        cloudLog().error("The cloud cannot be used: " + text);
        m_lastProblem = text;
    }
    return Error::make(code, text);
}

Error PostgresBackend::lostConnection(const std::string& message)
{
    return problem(ErrorCode::networkFailure, "the connection was lost: " + message);
}

std::optional<Error> PostgresBackend::checkConnection(pg::PgConnection& connection)
{
    // A check that failed because the connection went is no verdict on the
    // server: it is tried again on a new one.
    const auto failed = [&](const std::string& message) {
        return connection.ok() ? problem(ErrorCode::internalError, message)
                               : lostConnection(connection.errorMessage());
    };
    // The role first: a role that may see every user is refused whatever
    // the schema.
    if (m_access == ServerAccess::client) {
        if (auto refusal = pg::roleRefusal(connection)) {
            return failed("refused: " + *refusal);
        }
    }
    if (auto mismatch = pg::checkSchemaVersion(connection)) {
        return failed(*mismatch);
    }
    const auto role = connection.exec("SELECT current_user::text");
    if (!role.ok() || role.rows() != 1) {
        return failed("cannot read the role: " + connection.errorText(role));
    }
    m_role = role.text(0, 0);
    return std::nullopt;
}

std::optional<Error> PostgresBackend::connect()
{
    if (m_connection && m_connection->ok()) {
        return std::nullopt;
    }
    m_connection.reset();
    auto connection = std::make_unique<pg::PgConnection>(m_url);
    if (!connection->ok()) {
        const auto message = connection->errorMessage();
        return problem(connectionFailureCode(message), message);
    }
    if (auto error = checkConnection(*connection)) {
        return error;
    }
    m_connection = std::move(connection);
    recovered();
    return std::nullopt;
}

Expected<std::optional<std::string>> PostgresBackend::serverUser()
{
    if (m_access == ServerAccess::administration) {
        return std::optional<std::string>();
    }
    std::lock_guard lock(m_mutex);
    if (auto error = connect()) {
        return std::move(*error);
    }
    return std::optional<std::string>(m_role);
}

std::unique_ptr<PushDoorbell> PostgresBackend::listenForPushes(std::function<void()> ring)
{
    if (m_access == ServerAccess::administration) {
        return nullptr;
    }
    return std::make_unique<PushListener>(m_url, std::move(ring));
}

std::optional<Error> PostgresBackend::transact(const Work& work)
{
    std::lock_guard lock(m_mutex);
    bool retry = false;
    auto error = transactOnce(work, retry);
    // A connection that the server closed while idle is made again once.
    return retry ? transactOnce(work, retry) : error;
}

std::optional<Error> PostgresBackend::transactOnce(const Work& work, bool& retry)
{
    const bool reused = m_connection != nullptr;
    retry = false;
    if (auto error = connect()) {
        return error;
    }
    auto& connection = *m_connection;
    const auto lost = [&](const std::string& message) {
        m_connection.reset();
        return lostConnection(message);
    };
    if (const auto begun = connection.exec("BEGIN"); !begun.ok()) {
        if (connection.ok()) {
            return problem(ErrorCode::internalError, connection.errorText(begun));
        }
        retry = reused;
        return lost(connection.errorMessage());
    }
    PostgresTransaction transaction(connection, m_access);
    try {
        work(transaction);
    } catch (...) {
        (void)connection.exec("ROLLBACK");
        throw;
    }
    if (transaction.failed()) {
        if (!connection.ok()) {
            return lost(transaction.failure());
        }
        (void)connection.exec("ROLLBACK");
        return problem(ErrorCode::internalError, "a statement failed: " + transaction.failure());
    }
    if (const auto committed = connection.exec("COMMIT"); !committed.ok()) {
        if (!connection.ok()) {
            return lost(connection.errorMessage());
        }
        return problem(ErrorCode::internalError,
                       "the commit failed: " + connection.errorText(committed));
    }
    recovered();
    return std::nullopt;
}

} // namespace platform::ck
