#include "platform/cloudkit/postgres/PgServerSetup.h"

#include "platform/cloudkit/postgres/PgSchema.h"

#include <memory>

namespace platform::ck::pg {
namespace {

// Serialises concurrent inits and add-users of one database.
constexpr std::int64_t kSetupLock = 0x71756c6c; // "qull"

// Rolls back what begin() began unless it was committed.
class Transaction {
public:
    explicit Transaction(PgConnection& connection)
        : m_connection(connection)
    {
    }
    ~Transaction()
    {
        if (m_begun && !m_committed) {
            (void)m_connection.exec("ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    [[nodiscard]] bool begin()
    {
        m_begun = m_connection.exec("BEGIN").ok();
        return m_begun;
    }
    [[nodiscard]] bool commit()
    {
        m_committed = m_connection.exec("COMMIT").ok();
        return m_committed;
    }

private:
    PgConnection& m_connection;
    bool m_begun = false;
    bool m_committed = false;
};

PgSetupResult failure(std::string message)
{
    return {false, std::move(message)};
}

PgSetupResult failure(PgConnection& connection, const PgResult& result, const std::string& what)
{
    return failure(what + ": " + connection.errorText(result));
}

// Starts a setup transaction holding the setup lock; the reason when it cannot.
std::optional<std::string> beginSetup(PgConnection& connection, Transaction& transaction)
{
    if (!connection.ok()) {
        return "cannot connect: " + connection.errorMessage();
    }
    if (!transaction.begin()) {
        return "cannot begin: " + connection.errorMessage();
    }
    const auto locked =
        connection.exec("SELECT pg_advisory_xact_lock($1)", PgParams().integer(kSetupLock));
    if (!locked.ok()) {
        return "cannot lock: " + connection.errorText(locked);
    }
    return std::nullopt;
}

bool schemaExists(PgConnection& connection, std::optional<std::string>& problem)
{
    const auto found =
        connection.exec("SELECT to_regclass('quillmere.schema_version') IS NOT NULL");
    if (!found.ok() || found.rows() != 1) {
        problem = "cannot read the schema: " + connection.errorText(found);
        return false;
    }
    return found.boolean(0, 0);
}

// The version of the schema there; nothing, with the problem set, when it
// cannot be read.
std::optional<std::int64_t> storedVersion(PgConnection& connection, std::string& problem)
{
    const auto version = connection.exec("SELECT version FROM quillmere.schema_version");
    if (!version.ok() || version.rows() != 1) {
        problem = "cannot read the schema version: " + connection.errorText(version);
        return std::nullopt;
    }
    return version.integer(0, 0);
}

// Runs a fixed script in the setup transaction and commits it.
PgSetupResult runSetupScript(PgConnection& admin, Transaction& transaction,
                             const std::string& script, const std::string& what, std::string done)
{
    if (const auto ran = admin.execScript(script.c_str()); !ran.ok()) {
        return failure(admin, ran, "cannot " + what);
    }
    if (!transaction.commit()) {
        return failure("cannot commit the schema: " + admin.errorMessage());
    }
    return {true, std::move(done)};
}

} // namespace

std::optional<std::string> checkSchemaVersion(PgConnection& connection)
{
    std::optional<std::string> problem;
    if (!schemaExists(connection, problem)) {
        return problem ? problem
                       : std::optional<std::string>(
                             "the database has no cloud schema (qm-cloud server init)");
    }
    std::string unread;
    const auto version = storedVersion(connection, unread);
    if (!version) {
        return unread;
    }
    if (*version != kSchemaVersion) {
        return "the database has schema version " + std::to_string(*version) +
               ", this program uses " + std::to_string(kSchemaVersion);
    }
    return std::nullopt;
}

PgSetupResult initSchema(PgConnection& admin)
{
    Transaction transaction(admin);
    if (auto problem = beginSetup(admin, transaction)) {
        return failure(*problem);
    }
    std::optional<std::string> problem;
    if (schemaExists(admin, problem)) {
        std::string unread;
        if (storedVersion(admin, unread) == 1) {
            return runSetupScript(
                admin, transaction, upgradeFromVersion1Script(), "upgrade the schema",
                "upgraded the schema from version 1 to " + std::to_string(kSchemaVersion));
        }
        if (auto mismatch = checkSchemaVersion(admin)) {
            return failure(*mismatch);
        }
        return {true, "the schema (version " + std::to_string(kSchemaVersion) + ") is present"};
    }
    if (problem) {
        return failure(*problem);
    }
    return runSetupScript(admin, transaction, schemaScript(), "make the schema",
                          "made the schema (version " + std::to_string(kSchemaVersion) + ")");
}

bool isValidRoleName(std::string_view name)
{
    if (name.empty() || name.size() > 63 || name.starts_with("pg_")) {
        return false;
    }
    const auto lower = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!lower(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!lower(c) && !digit(c)) {
            return false;
        }
    }
    return true;
}

PgSetupResult addUser(PgConnection& admin, std::string_view name, std::string_view password)
{
    if (!isValidRoleName(name)) {
        return failure("the user name \"" + std::string(name) +
                       "\" is not valid (a-z, 0-9 and _, starting with a letter or _, at most "
                       "63, not pg_…)");
    }
    if (password.empty() || password.find('\0') != std::string_view::npos) {
        return failure("the password is empty or holds a NUL byte");
    }
    Transaction transaction(admin);
    if (auto problem = beginSetup(admin, transaction)) {
        return failure(*problem);
    }
    if (auto mismatch = checkSchemaVersion(admin)) {
        return failure(*mismatch);
    }
    const auto role = admin.quotedIdentifier(name);
    if (!role) {
        return failure("cannot quote the user name: " + admin.errorMessage());
    }
    const auto exists =
        admin.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", PgParams().text(name));
    if (!exists.ok()) {
        return failure(admin, exists, "cannot read the roles");
    }
    if (exists.rows() > 0) {
        return failure("the role " + std::string(name) + " exists already");
    }
    if (const auto made = admin.exec("CREATE ROLE " + *role +
                                     " LOGIN NOINHERIT NOSUPERUSER NOBYPASSRLS NOCREATEDB "
                                     "NOCREATEROLE NOREPLICATION");
        !made.ok()) {
        return failure(admin, made, "cannot make the role");
    }
    const std::string passwordText(password);
    const std::string nameText(name);
    std::unique_ptr<char, decltype(&PQfreemem)> verifier(
        PQencryptPasswordConn(admin.handle(), passwordText.c_str(), nameText.c_str(),
                              "scram-sha-256"),
        &PQfreemem);
    if (!verifier) {
        return failure("cannot hash the password: " + admin.errorMessage());
    }
    const auto literal = admin.quotedLiteral(verifier.get());
    if (!literal) {
        return failure("cannot quote the password's verifier: " + admin.errorMessage());
    }
    if (const auto set = admin.exec("ALTER ROLE " + *role + " PASSWORD " + *literal); !set.ok()) {
        return failure(admin, set, "cannot set the password");
    }
    for (const auto& grant : clientGrantStatements(*role)) {
        if (const auto granted = admin.exec(grant); !granted.ok()) {
            return failure(admin, granted, "cannot grant");
        }
    }
    if (!transaction.commit()) {
        return failure("cannot commit the role: " + admin.errorMessage());
    }
    return {true, "added the user " + std::string(name)};
}

std::optional<std::string> roleRefusal(PgConnection& connection)
{
    // pg_has_role(…, 'MEMBER') holds for the role itself and every role it
    // is a member of, directly or not, with or without inheritance.
    const auto found = connection.exec(R"sql(
SELECT
  EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolsuper
          AND pg_has_role(current_user, r.oid, 'MEMBER')),
  EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolbypassrls
          AND pg_has_role(current_user, r.oid, 'MEMBER')),
  EXISTS (SELECT 1 FROM pg_tables t WHERE t.schemaname = 'quillmere'
          AND pg_has_role(current_user, t.tableowner, 'MEMBER')))sql");
    if (!found.ok() || found.rows() != 1) {
        return "cannot check the role: " + connection.errorText(found);
    }
    if (found.boolean(0, 0)) {
        return "the role is a superuser (or may become one)";
    }
    if (found.boolean(0, 1)) {
        return "the role bypasses row-level security (or may become one that does)";
    }
    if (found.boolean(0, 2)) {
        return "the role owns the cloud's tables";
    }
    return std::nullopt;
}

} // namespace platform::ck::pg
