#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl of the newest
// /usr/lib/postgresql/<version>/bin (QM_PG_BINDIR overrides), its data in a
// temporary folder, run as "postgres" through runuser when the tests run as
// root (the folder handed over to it). Unix socket only, in that folder
// (listen_addresses=''); local logins with scram-sha-256; the superuser
// "qm_admin" with a random password. The package's own cluster is neither
// used nor touched.
class PgTestCluster {
public:
    // How long the cluster lives.
    enum class Lifetime {
        // Until this object goes or this process ends, however it ends: a
        // watchdog process stops it and removes the folder.
        process,
        // Until stop(); for a cluster that several test processes share.
        // Attached objects never stop it.
        detached,
    };

    // Starts a cluster; nothing, and the reason, when it cannot.
    static std::unique_ptr<PgTestCluster> start(Lifetime lifetime, std::string& failure);
    // A cluster another process started and described (describe()); not
    // stopped by this object. Nothing when the description cannot be read
    // or its server no longer runs.
    static std::unique_ptr<PgTestCluster> attach(const std::filesystem::path& description);

    // Stops the cluster the description names, running or not, removes
    // its folder and the description.
    static void stopDescribed(const std::filesystem::path& description);

    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    // Writes what attach() reads (the folder and the superuser's password), 0600.
    [[nodiscard]] bool describe(const std::filesystem::path& description) const;
    // Stops the cluster and removes its folder, whoever started it.
    void stop();
    // Stops the server at once (open connections break), keeping its data;
    // startServer() starts it again. Whether pg_ctl succeeded.
    [[nodiscard]] bool stopServer();
    [[nodiscard]] bool startServer();

    const std::filesystem::path& folder() const { return m_folder; }
    std::string adminUrl(std::string_view database = "postgres") const;
    std::string url(std::string_view role, std::string_view password,
                    std::string_view database) const;

private:
    PgTestCluster(std::filesystem::path folder, std::string adminPassword);
    static std::unique_ptr<PgTestCluster> described(const std::filesystem::path& description);

    std::filesystem::path m_folder;
    std::string m_adminPassword;
    // Of a cluster with the process's lifetime: the watchdog, and our end of
    // its pipe, whose closing stops the cluster.
    int m_watchdog = -1;
    int m_watchdogPipe = -1;
};

// The PostgreSQL binaries the tests use; nothing when there are none.
std::optional<std::filesystem::path> pgBinDir();

// Whether the tests must have a cluster: QM_REQUIRE_POSTGRES is set (as
// scripts/test sets it), so a missing one is a failure, not a skip.
bool postgresRequired();

// The cluster of this test program: the one the test's ctest fixture started
// (described in "<test program>.pg-cluster"), else one started on first use
// and stopped when the process ends. Nothing, and the reason, when there is
// none.
PgTestCluster* testCluster(std::string& failure);

// One database of the test cluster, made with `qm-cloud server init`'s
// schema; its users are login roles with random passwords. The database and
// the roles go with the object.
class PgTestDatabase {
public:
    struct User {
        // "<name>_<database>": roles belong to the whole cluster, which test
        // processes share.
        std::string role;
        std::string password;
        std::string url;
    };

    // Check ready() (and failure()) before use.
    explicit PgTestDatabase(PgTestCluster& cluster);
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool ready() const { return m_failure.empty(); }
    const std::string& failure() const { return m_failure; }
    const std::string& name() const { return m_name; }
    std::string adminUrl() const { return m_cluster.adminUrl(m_name); }

    // Adds a user as `qm-cloud server add-user` does; nothing when it fails
    // (and failure() says why).
    std::optional<User> addUser(std::string_view name);
    // A role of this database's test made by hand (its URL with the
    // password), dropped with the database.
    std::string urlOf(std::string_view role, std::string_view password) const;
    void dropWithDatabase(std::string role);

private:
    PgTestCluster& m_cluster;
    std::string m_name;
    std::string m_failure;
    std::vector<std::string> m_roles;
};

// A random password of hex digits.
std::string randomPassword();

// For a fixture's SetUp: a fresh database of the test cluster. Without a
// cluster the test is skipped, or failed when postgresRequired(); a database
// that cannot be made fails it. Then nothing, and the test body does not run.
std::unique_ptr<PgTestDatabase> openTestDatabase();

// A cluster of the test's own, which the test may stop and start again, with
// one database and its user "alice".
struct OwnTestServer {
    std::unique_ptr<PgTestCluster> cluster;
    std::unique_ptr<PgTestDatabase> database; // goes before its cluster
    PgTestDatabase::User alice;
};
// Skips the test without a cluster, or fails it when postgresRequired() or
// when the database cannot be made: then nothing, and the test body returns.
std::unique_ptr<OwnTestServer> startOwnTestServer();

} // namespace qmtest
