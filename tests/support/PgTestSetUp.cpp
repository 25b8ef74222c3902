/*
 * Turns the cluster and database helpers into gtest outcomes. Each helper either returns a ready
 * object or records a skip or a failure and returns nothing. openTestDatabase uses the program's
 * shared cluster, and startOwnTestServer starts a private cluster that lives as long as the
 * process. PgTwoUsersTest::SetUp builds on openTestDatabase.
 */
#include "support/PgTestCluster.h"
#include "support/PgTwoUsersTest.h"

#include <gtest/gtest.h>

namespace qmtest {

std::unique_ptr<PgTestDatabase> openTestDatabase()
{
    std::string failure;
    auto* cluster = testCluster(failure);
    if (!cluster) {
        // FAIL and GTEST_SKIP return from the lambda; the test body does not run.
        [&] {
            // When a cluster is required, FAIL fails the test and leaves the lambda, so the skip
            // below is never reached.
            if (postgresRequired()) {
                FAIL() << "no PostgreSQL cluster, which QM_REQUIRE_POSTGRES requires: " << failure;
            }
            GTEST_SKIP() << "no PostgreSQL cluster: " << failure;
        }();
        return nullptr;
    }
    auto database = std::make_unique<PgTestDatabase>(*cluster);
    if (!database->ready()) {
        [&] { FAIL() << database->failure(); }();
        return nullptr;
    }
    return database;
}

std::unique_ptr<OwnTestServer> startOwnTestServer()
{
    auto server = std::make_unique<OwnTestServer>();
    std::string failure;
    server->cluster = PgTestCluster::start(PgTestCluster::Lifetime::process, failure);
    if (!server->cluster) {
        [&] {
            if (postgresRequired()) {
                FAIL() << "no PostgreSQL cluster, which QM_REQUIRE_POSTGRES requires: " << failure;
            }
            GTEST_SKIP() << "no PostgreSQL cluster: " << failure;
        }();
        return nullptr;
    }
    server->database = std::make_unique<PgTestDatabase>(*server->cluster);
    // addUser runs only on a ready database; if either step fails, alice stays empty and failure()
    // holds the reason.
    auto alice = server->database->ready() ? server->database->addUser("alice") : std::nullopt;
    if (!alice) {
        [&] { FAIL() << server->database->failure(); }();
        return nullptr;
    }
    server->alice = *alice;
    return server;
}

void PgTwoUsersTest::SetUp()
{
    m_database = openTestDatabase();
    // openTestDatabase has already skipped or failed the test.
    if (!m_database) {
        return;
    }
    auto alice = m_database->addUser("alice");
    auto bob = m_database->addUser("bob");
    ASSERT_TRUE(alice && bob) << m_database->failure();
    m_alice = *alice;
    m_bob = *bob;
}

} // namespace qmtest
