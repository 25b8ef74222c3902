/*
 * Starts and manages throwaway PostgreSQL clusters for tests by spawning initdb and pg_ctl, as the
 * postgres user through runuser when running as root. start makes a temporary folder and
 * initialises a data directory there with a random admin password. It limits the server to a Unix
 * socket in that folder, optionally starts a watchdog that tears the cluster down when this
 * process lets go, and then starts the server. A cluster can be written to a two-line description
 * (folder, password) and later attached to or stopped from it. testCluster shares one cluster per
 * process. PgTestDatabase makes a uniquely named database on it with the schema initialised, and
 * drops it and its recorded roles when destroyed.
 */
#include "support/PgTestCluster.h"

#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qmtest {
namespace {

namespace fs = std::filesystem;
namespace pg = platform::ck::pg;

constexpr const char* kAdminRole = "qm_admin";
constexpr const char* kServerUser = "postgres";

bool runningAsRoot()
{
    return geteuid() == 0;
}

// The command run as the server's user: through runuser when we are root.
std::vector<std::string> asServerUser(std::vector<std::string> command)
{
    if (runningAsRoot()) {
        // Prepends runuser so the command runs as kServerUser, since initdb and pg_ctl refuse to
        // run as root.
        command.insert(command.begin(), {"runuser", "-u", kServerUser, "--"});
    }
    return command;
}

// Runs the command with its output appended to the log; its exit status, or
// -1 when it could not run.
int run(const std::vector<std::string>& command, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout opens the log for appending and stderr duplicates it, so both streams land in order
    // in one file; stdin is /dev/null so nothing waits for input.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp searches PATH for arguments[0], so runuser can be given by name.
    const int spawned =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A command ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string lastLines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Keeps at most the last eight lines, each prefixed by a newline and two spaces for appending
    // to a failure message.
    const auto from = lines.size() > 8 ? lines.end() - 8 : lines.begin();
    std::string text;
    for (auto line = from; line != lines.end(); ++line) {
        text += "\n  " + *line;
    }
    return text;
}

// Hands the path to the server's user when we are root.
bool handOver(const fs::path& path)
{
    // Without root, whatever this process makes is already owned by the user who runs the server.
    if (!runningAsRoot()) {
        return true;
    }
    const passwd* user = getpwnam(kServerUser);
    return user && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

bool writePrivateFile(const fs::path& file, const std::string& text)
{
    // Mode 0600 applies only on creation; an existing file is truncated and keeps its mode.
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    // A short write counts as failure; there is no retry.
    const bool written =
        write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(descriptor) == 0 && written;
}

// A text for a postgresql.conf value.
std::string configText(const std::string& value)
{
    std::string quoted = "'";
    for (const char c : value) {
        // Single quotes inside are doubled; e.g. /tmp/a'b becomes '/tmp/a''b'.
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
}

std::vector<std::string> stopCommand(const fs::path& folder)
{
    // Immediate mode stops without a clean shutdown, and -w waits until the server is gone.
    return asServerUser({(*pgBinDir() / "pg_ctl").string(), "-D", (folder / "data").string(), "-m",
                         "immediate", "-w", "stop"});
}

std::vector<std::string> startCommand(const fs::path& folder)
{
    // -w -t 60 waits up to 60 seconds for the server to accept connections; its output goes to
    // server.log in the cluster folder.
    return asServerUser({(*pgBinDir() / "pg_ctl").string(), "-D", (folder / "data").string(), "-w",
                         "-t", "60", "-l", (folder / "server.log").string(), "start"});
}

// A process in a session of its own that waits until the pipe's other end
// closes (this process ended or let go of the cluster), then stops the
// cluster and removes its folder. Its process id, or -1.
pid_t startWatchdog(const fs::path& folder, int& pipeEnd)
{
    // The child gets the read end as stdin. The write end stays here and is close-on-exec, so
    // later spawned children do not keep it open.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    // cat blocks until every write end is closed; then the script runs the appended stop command
    // and removes the folder. "sh" fills $0 and the folder is $1.
    std::vector<std::string> command = {
        "/bin/sh", "-c",
        "cat >/dev/null; folder=$1; shift; \"$@\" >/dev/null 2>&1; rm -rf -- \"$folder\"", "sh",
        folder.string()};
    for (auto& argument : stopCommand(folder)) {
        command.push_back(std::move(argument));
    }
    std::vector<char*> arguments;
    for (const auto& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own keeps it out of this process's group, so signals sent to that group
        // miss it.
        setsid();
        dup2(ends[0], STDIN_FILENO);
        execve(arguments[0], arguments.data(), environ);
        _exit(127);
    }
    // The parent drops its copy of the read end so only the child holds it.
    close(ends[0]);
    if (child < 0) {
        close(ends[1]);
        return -1;
    }
    pipeEnd = ends[1];
    return child;
}

std::optional<int> versionOf(const fs::path& folder)
{
    const auto name = folder.filename().string();
    int version = 0;
    // Only names that are wholly a decimal number count; e.g. "16" gives 16, while "16.2" gives
    // nullopt.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), version);
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return version;
}

bool hasServerPrograms(const fs::path& bin)
{
    return access((bin / "initdb").c_str(), X_OK) == 0 &&
           access((bin / "pg_ctl").c_str(), X_OK) == 0;
}

// Whether the server of the cluster in the folder runs: its process, named
// by the first line of postmaster.pid, exists.
bool serverRuns(const fs::path& folder)
{
    std::ifstream in(folder / "data" / "postmaster.pid");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    pid_t server = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), server);
    // EPERM means the process exists but belongs to another user, as when a root test checks the
    // postgres-owned server.
    return error == std::errc() && server > 0 && (kill(server, 0) == 0 || errno == EPERM);
}

} // namespace

std::optional<fs::path> pgBinDir()
{
    // A non-empty QM_PG_BINDIR decides alone: if it lacks the programs there is no fallback to
    // /usr/lib/postgresql.
    if (const char* chosen = std::getenv("QM_PG_BINDIR"); chosen && *chosen) {
        return hasServerPrograms(chosen) ? std::optional<fs::path>(chosen) : std::nullopt;
    }
    std::optional<fs::path> newest;
    int newestVersion = -1;
    std::error_code error;
    // Picks the highest-numbered version folder that has both programs; a missing
    // /usr/lib/postgresql gives nullopt.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const auto version = versionOf(entry.path());
        if (version && *version > newestVersion && hasServerPrograms(entry.path() / "bin")) {
            newestVersion = *version;
            newest = entry.path() / "bin";
        }
    }
    return newest;
}

bool postgresRequired()
{
    return std::getenv("QM_REQUIRE_POSTGRES") != nullptr;
}

std::string randomPassword()
{
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string password;
    for (int index = 0; index < 32; ++index) {
        // Each character is one of 16 hex digits, so 32 characters carry 128 bits.
        password += kDigits[random() % 16];
    }
    return password;
}

PgTestCluster::PgTestCluster(fs::path folder, std::string adminPassword)
    : m_folder(std::move(folder))
    , m_adminPassword(std::move(adminPassword))
{
}

std::unique_ptr<PgTestCluster> PgTestCluster::start(Lifetime lifetime, std::string& failure)
{
    const auto bin = pgBinDir();
    if (!bin) {
        failure = "no initdb and pg_ctl in /usr/lib/postgresql/<version>/bin or QM_PG_BINDIR";
        return nullptr;
    }
    // Short: the socket's path must fit in 107 bytes.
    std::string pattern = (fs::temp_directory_path() / "qm-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        failure = "cannot make a temporary folder";
        return nullptr;
    }
    // The cluster owns the folder from here, so fail() can remove it.
    std::unique_ptr<PgTestCluster> cluster(new PgTestCluster(pattern, randomPassword()));
    const auto& folder = cluster->m_folder;
    // Without a watchdog (yet), a failed start removes what it made itself.
    const auto fail = [&](std::string reason) -> std::unique_ptr<PgTestCluster> {
        failure = std::move(reason);
        // Once a watchdog runs, destroying the cluster closes its pipe and the watchdog does the
        // teardown instead.
        if (cluster->m_watchdog < 0) {
            cluster->stop();
        }
        return nullptr;
    };
    const auto passwordFile = folder / "admin-password";
    const auto log = folder / "setup.log";
    // The folder, password file and setup log are made and handed to the server user before initdb
    // runs as that user.
    if (!handOver(folder) || !writePrivateFile(passwordFile, cluster->m_adminPassword + "\n") ||
        !handOver(passwordFile) || !writePrivateFile(log, "") || !handOver(log)) {
        return fail("cannot hand the folder " + folder.string() + " to " + kServerUser);
    }
    const int made =
        run(asServerUser({(*bin / "initdb").string(), "-D", (folder / "data").string(), "-U",
                          kAdminRole, "--pwfile=" + passwordFile.string(), "--auth=scram-sha-256",
                          "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"}),
            log);
    // Removed as soon as initdb has finished, whether or not it succeeded.
    fs::remove(passwordFile);
    if (made != 0) {
        return fail("initdb failed:" + lastLines(log));
    }
    {
        std::ofstream settings(folder / "data" / "postgresql.conf", std::ios::app);
        // An empty listen_addresses turns TCP off, so clients reach the server only through the
        // socket in the cluster folder.
        settings << "listen_addresses = ''\n"
                 << "unix_socket_directories = " << configText(folder.string()) << "\n"
                 << "fsync = off\n";
        if (!settings) {
            return fail("cannot write the cluster's settings");
        }
    }
    // Only a process-lifetime cluster gets a watchdog. It starts before the server, so a failure
    // from here on still tears the cluster down.
    if (lifetime == Lifetime::process) {
        cluster->m_watchdog = startWatchdog(folder, cluster->m_watchdogPipe);
        if (cluster->m_watchdog < 0) {
            return fail("cannot start the cluster's watchdog");
        }
    }
    if (run(startCommand(folder), log) != 0) {
        return fail("pg_ctl start failed:" + lastLines(log) + lastLines(folder / "server.log"));
    }
    return cluster;
}

std::unique_ptr<PgTestCluster> PgTestCluster::described(const fs::path& description)
{
    std::ifstream in(description);
    std::string folder;
    std::string password;
    // Both lines and a non-empty folder are required; the password line may be empty.
    if (!std::getline(in, folder) || !std::getline(in, password) || folder.empty()) {
        return nullptr;
    }
    return std::unique_ptr<PgTestCluster>(new PgTestCluster(folder, password));
}

std::unique_ptr<PgTestCluster> PgTestCluster::attach(const fs::path& description)
{
    auto cluster = described(description);
    // A description whose server no longer runs gives nullptr and leaves the folder as it is.
    return cluster && serverRuns(cluster->m_folder) ? std::move(cluster) : nullptr;
}

void PgTestCluster::stopDescribed(const fs::path& description)
{
    if (auto cluster = described(description)) {
        cluster->stop();
    }
    std::error_code ignored;
    // The description file is removed even when it could not be read.
    fs::remove(description, ignored);
}

PgTestCluster::~PgTestCluster()
{
    // Closing the write end lets the watchdog's cat finish, so it stops the server and removes the
    // folder. waitpid makes the destructor return only after that.
    if (m_watchdog > 0) {
        close(m_watchdogPipe);
        int status = 0;
        while (waitpid(m_watchdog, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool PgTestCluster::describe(const fs::path& description) const
{
    // The same two-line format described() reads.
    return writePrivateFile(description, m_folder.string() + "\n" + m_adminPassword + "\n");
}

void PgTestCluster::stop()
{
    // Without the programs the server is left alone, but the folder is still removed.
    if (pgBinDir()) {
        run(stopCommand(m_folder), "/dev/null");
    }
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

bool PgTestCluster::stopServer()
{
    // Only the server stops; the folder and data stay so startServer can bring it back.
    return run(stopCommand(m_folder), m_folder / "setup.log") == 0;
}

bool PgTestCluster::startServer()
{
    return run(startCommand(m_folder), m_folder / "setup.log") == 0;
}

std::string PgTestCluster::adminUrl(std::string_view database) const
{
    return url(kAdminRole, m_adminPassword, database);
}

std::string PgTestCluster::url(std::string_view role, std::string_view password,
                               std::string_view database) const
{
    // An empty host after "@" plus a host= parameter naming the socket folder makes the client
    // connect through the Unix socket. Role, password and database are inserted as given.
    return "postgresql://" + std::string(role) + ":" + std::string(password) + "@/" +
           std::string(database) + "?host=" + m_folder.string();
}

PgTestCluster* testCluster(std::string& failure)
{
    struct Shared {
        std::unique_ptr<PgTestCluster> cluster;
        std::string failure;
    };
    // Runs once, on the first call; its cluster or failure is kept for the rest of the process.
    static const auto shared = [] {
        auto state = std::make_unique<Shared>();
        std::error_code error;
        const auto program = fs::read_symlink("/proc/self/exe", error);
        if (!error) {
            // A running cluster described at <executable>.pg-cluster is reused; otherwise a new
            // one is started for this process's lifetime.
            state->cluster = PgTestCluster::attach(program.string() + ".pg-cluster");
        }
        if (!state->cluster) {
            state->cluster = PgTestCluster::start(PgTestCluster::Lifetime::process, state->failure);
        }
        return state;
    }();
    failure = shared->failure;
    return shared->cluster.get();
}

PgTestDatabase::PgTestDatabase(PgTestCluster& cluster)
    : m_cluster(cluster)
{
    static std::atomic<int> counter = 0;
    // The process id plus a per-process counter keeps names distinct across concurrent test
    // processes and within one.
    m_name = "qm_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    pg::PgConnection admin(m_cluster.adminUrl());
    if (!admin.ok()) {
        m_failure = "cannot connect to the test cluster: " + admin.errorMessage();
        return;
    }
    // The name is made of letters, digits and "_" above.
    if (const auto made = admin.exec("CREATE DATABASE " + m_name); !made.ok()) {
        m_failure = "cannot make the database: " + admin.errorText(made);
        return;
    }
    pg::PgConnection owner(adminUrl());
    // Failures go to m_failure rather than being thrown; the destructor still drops the database.
    if (const auto init = pg::initSchema(owner); !init.ok) {
        m_failure = "server init failed: " + init.message;
    }
}

PgTestDatabase::~PgTestDatabase()
{
    pg::PgConnection admin(m_cluster.adminUrl());
    (void)admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    for (const auto& role : m_roles) {
        // Each role is quoted as an identifier; one that cannot be quoted is skipped.
        if (const auto quoted = admin.quotedIdentifier(role)) {
            (void)admin.exec("DROP ROLE IF EXISTS " + *quoted);
        }
    }
}

std::optional<PgTestDatabase::User> PgTestDatabase::addUser(std::string_view name)
{
    // The database name is appended to the role so users of different test databases do not clash;
    // e.g. "alice" on qm_test_1234_1 becomes alice_qm_test_1234_1.
    User user{std::string(name) + "_" + m_name, randomPassword(), {}};
    user.url = urlOf(user.role, user.password);
    pg::PgConnection admin(adminUrl());
    const auto added = pg::addUser(admin, user.role, user.password);
    if (!added.ok) {
        m_failure = "add-user " + user.role + " failed: " + added.message;
        return std::nullopt;
    }
    // Only roles that were actually added are recorded for dropping.
    m_roles.push_back(user.role);
    return user;
}

std::string PgTestDatabase::urlOf(std::string_view role, std::string_view password) const
{
    return m_cluster.url(role, password, m_name);
}

void PgTestDatabase::dropWithDatabase(std::string role)
{
    // Roles made elsewhere can be recorded here so the destructor drops them too.
    m_roles.push_back(std::move(role));
}

} // namespace qmtest
