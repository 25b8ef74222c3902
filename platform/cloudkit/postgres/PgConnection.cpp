/*
 * Wraps one libpq connection. The constructor connects and then asks the server to plan each
 * statement anew. Every statement sent passes through sent(), which marks the connection lost when
 * libpq answers with an error that has no SQLSTATE. ok() combines the connection status, that
 * setup step and the lost flag. The passwords of the URL and the one libpq used are kept only so
 * that errorMessage and errorText can strip them from messages. Prepared statements are cached by
 * their text for the connection's life.
 */
#include "platform/cloudkit/postgres/PgConnection.h"

#include "platform/cloudkit/postgres/PgSecrets.h"

namespace platform::ck::pg {
namespace {

constexpr int kTextResults = 0;

PgResult invalidParameters()
{
    return PgResult::refused("a text value holds a NUL byte");
}

struct FreeMemory {
    void operator()(char* memory) const { PQfreemem(memory); }
};

} // namespace

PgConnection::PgConnection(const std::string& url)
    : m_connection(PQconnectdb(url.c_str()))
    , m_passwords(connectionPasswords(url))
{
    // PQpass gives the password libpq actually used, which need not appear in the URL; it is added
    // so that messages hide it too. A null connection is skipped.
    if (const char* password = m_connection ? PQpass(m_connection.get()) : nullptr;
        password && *password) {
        m_passwords.emplace_back(password);
    }
    // Setup runs only on a working connection, so a failed connect keeps libpq's own message in
    // errorMessage.
    if (ok()) {
        planEachUse();
    }
}

void PgConnection::planEachUse()
{
    // A generic plan made while a table was small (a sequential scan) would
    // be kept as it grows and scan all of it at every use.
    if (const auto set = execScript("SET plan_cache_mode = force_custom_plan"); !set.ok()) {
        m_setUpFailure = "cannot set the planning of statements: " + errorText(set);
    }
}

bool PgConnection::ok() const
{
    return m_connection && PQstatus(m_connection.get()) == CONNECTION_OK &&
           m_setUpFailure.empty() && !m_lost;
}

PgResult PgConnection::sent(PGresult* answer)
{
    PgResult result(answer);
    // The server gives every error of its own a code: one without came from
    // libpq, which lost the connection (a server stopped at once or gone
    // leaves it CONNECTION_OK until libpq reads from it again).
    if (!result.ok() && result.sqlState().empty()) {
        m_lost = true;
    }
    return result;
}

std::string PgConnection::errorMessage() const
{
    if (!m_connection) {
        return "out of memory";
    }
    if (!m_setUpFailure.empty()) {
        return m_setUpFailure;
    }
    return withoutSecrets(PQerrorMessage(m_connection.get()), m_passwords);
}

std::string PgConnection::errorText(const PgResult& result) const
{
    return withoutSecrets(result.rawErrorMessage(), m_passwords);
}

PgResult PgConnection::exec(std::string_view sql, const PgParams& params)
{
    if (params.invalid()) {
        return invalidParameters();
    }
    const auto values = params.values();
    const auto lengths = params.lengths();
    // sql is copied into a std::string because a string_view need not end with the NUL that libpq
    // needs. The parameter types are left for the server to infer.
    return sent(PQexecParams(m_connection.get(), std::string(sql).c_str(), params.count(), nullptr,
                             values.data(), lengths.data(), params.formats().data(), kTextResults));
}

PgResult PgConnection::execPrepared(const std::string& sql, const PgParams& params)
{
    if (params.invalid()) {
        return invalidParameters();
    }
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        // Names run qm0, qm1, … from the cache's size before insertion, so each text gets a
        // distinct name.
        auto name = "qm" + std::to_string(m_prepared.size());
        // The types come from the text, as with exec.
        auto prepared = sent(PQprepare(m_connection.get(), name.c_str(), sql.c_str(), 0, nullptr));
        // A failed prepare is not cached, so the next call with the same text prepares it again.
        if (!prepared.ok()) {
            return prepared;
        }
        found = m_prepared.emplace(sql, std::move(name)).first;
    }
    const auto values = params.values();
    const auto lengths = params.lengths();
    return sent(PQexecPrepared(m_connection.get(), found->second.c_str(), params.count(),
                               values.data(), lengths.data(), params.formats().data(),
                               kTextResults));
}

PgResult PgConnection::execScript(const char* fixedSql)
{
    return sent(PQexec(m_connection.get(), fixedSql));
}

std::optional<std::string> PgConnection::quotedIdentifier(std::string_view name) const
{
    std::unique_ptr<char, FreeMemory> quoted(
        PQescapeIdentifier(m_connection.get(), name.data(), name.size()));
    return quoted ? std::optional<std::string>(quoted.get()) : std::nullopt;
}

std::optional<std::string> PgConnection::quotedLiteral(std::string_view text) const
{
    std::unique_ptr<char, FreeMemory> quoted(
        PQescapeLiteral(m_connection.get(), text.data(), text.size()));
    return quoted ? std::optional<std::string>(quoted.get()) : std::nullopt;
}

std::vector<PgNotification> PgConnection::notifications()
{
    std::vector<PgNotification> received;
    // On a failed read nothing is returned, not even notifications libpq had already queued.
    if (!PQconsumeInput(m_connection.get())) {
        return received;
    }
    // Each PGnotify is freed with PQfreemem as the loop moves on; a null extra becomes an empty
    // payload.
    while (std::unique_ptr<PGnotify, decltype(&PQfreemem)> notify{PQnotifies(m_connection.get()),
                                                                  &PQfreemem}) {
        received.push_back({notify->relname, notify->extra ? notify->extra : ""});
    }
    return received;
}

int PgConnection::socket() const
{
    return PQsocket(m_connection.get());
}

} // namespace platform::ck::pg
