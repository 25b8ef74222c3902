/*
 * Checks that a test cluster started with process lifetime is stopped and its folder removed when
 * the process that started it dies by SIGKILL, which allows no clean-up. The disabled test is
 * never run directly: the other test runs it in a child process and passes a report path through
 * QM_PG_CLUSTER_REPORT. The child writes the cluster's folder and server process id there, then
 * kills itself. The parent waits up to 30 seconds for both the folder and the process to
 * disappear.
 */
#include "support/PgTestCluster.h"

#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kReportVariable = "QM_PG_CLUSTER_REPORT";

// Run as a child: starts a cluster of its own, reports its folder and
// server process, and dies without any clean-up of its own.
TEST(PgTestClusterTest, DISABLED_StartsAClusterAndIsKilled)
{
    std::string failure;
    auto cluster = qmtest::PgTestCluster::start(qmtest::PgTestCluster::Lifetime::process, failure);
    ASSERT_TRUE(cluster) << failure;
    std::ifstream pidFile(cluster->folder() / "data" / "postmaster.pid");
    std::string serverProcess;
    // The first line of postmaster.pid is the server's process id.
    std::getline(pidFile, serverProcess);
    std::ofstream(std::getenv(kReportVariable)) << cluster->folder().string() << "\n"
                                                << serverProcess << "\n";
    raise(SIGKILL);
}

TEST(PgTestClusterTest, TheClusterOfAKilledTestProcessIsStoppedAndRemoved)
{
    if (!qmtest::pgBinDir()) {
        if (qmtest::postgresRequired()) {
            FAIL() << "no PostgreSQL binaries, which QM_REQUIRE_POSTGRES requires";
        }
        GTEST_SKIP() << "no PostgreSQL binaries";
    }
    const qmtest::TempDir reports;
    const auto report = reports.path() / "cluster";
    const qmtest::ScopedEnvironment variable(kReportVariable, report.string());
    qmtest::ChildTestProcess child("PgTestClusterTest.DISABLED_StartsAClusterAndIsKilled");
    ASSERT_TRUE(child.started());
    // The child dies by SIGKILL, so it cannot succeed.
    EXPECT_FALSE(child.succeeded());

    std::ifstream in(report);
    std::string folder;
    std::string serverProcess;
    ASSERT_TRUE(std::getline(in, folder) && std::getline(in, serverProcess));
    const pid_t server = std::stoi(serverProcess);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Signal 0 only probes whether the process exists; ESRCH afterwards shows that it is gone.
    while ((fs::exists(folder) || kill(server, 0) == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(kill(server, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
