#include "support/PgTestCluster.h"

#include <gtest/gtest.h>

namespace qmtest {

std::unique_ptr<PgTestDatabase> openTestDatabase()
{
    std::string failure;
    auto* cluster = testCluster(failure);
    if (!cluster) {
        // FAIL and GTEST_SKIP return from the lambda; the test body does not run.
        [&] {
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

} // namespace qmtest
