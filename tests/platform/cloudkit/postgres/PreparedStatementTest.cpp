#include "platform/cloudkit/postgres/PgConnection.h"
#include "support/PgTestCluster.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ck::pg;

constexpr const char* kDouble = "SELECT ($1::bigint * 2)::text";

class PreparedStatementTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_database = qmtest::openTestDatabase();
        m_connection = std::make_unique<PgConnection>(m_database->adminUrl());
        ASSERT_TRUE(m_connection->ok()) << m_connection->errorMessage();
    }

    // The statement's one value for `value`; empty when it failed.
    std::string doubled(std::int64_t value)
    {
        PgParams params;
        const auto result = m_connection->execPrepared(kDouble, params.integer(value));
        EXPECT_TRUE(result.ok()) << m_connection->errorText(result);
        return result.ok() && result.rows() == 1 ? result.text(0, 0) : std::string();
    }

    std::int64_t preparedOnServer()
    {
        const auto result = m_connection->exec("SELECT count(*) FROM pg_prepared_statements");
        return result.ok() ? result.integer(0, 0) : -1;
    }

    std::unique_ptr<qmtest::PgTestDatabase> m_database;
    std::unique_ptr<PgConnection> m_connection;
};

TEST_F(PreparedStatementTest, ATextIsPreparedOnceAndRunsWithEachCallsValues)
{
    EXPECT_EQ(doubled(1), "2");
    EXPECT_EQ(doubled(-21), "-42");
    EXPECT_EQ(doubled(4'000'000'000), "8000000000");
    EXPECT_EQ(preparedOnServer(), 1);
}

// Planned at each use with the table as it is: a generic plan kept from
// when a table was small would scan all of it at every use once it had grown.
TEST_F(PreparedStatementTest, AStatementIsPlannedAtEachUse)
{
    constexpr int kUses = 8; // past the uses after which the server may keep a generic plan
    for (int use = 0; use < kUses; ++use) {
        EXPECT_EQ(doubled(use), std::to_string(2 * use));
    }
    const auto plans =
        m_connection->exec("SELECT generic_plans, custom_plans FROM pg_prepared_statements");
    ASSERT_TRUE(plans.ok()) << m_connection->errorText(plans);
    ASSERT_EQ(plans.rows(), 1);
    EXPECT_EQ(plans.integer(0, 0), 0);
    EXPECT_EQ(plans.integer(0, 1), kUses);
}

TEST_F(PreparedStatementTest, AStatementPreparedInATransactionRolledBackStillRuns)
{
    ASSERT_TRUE(m_connection->exec("BEGIN").ok());
    EXPECT_EQ(doubled(2), "4");
    ASSERT_TRUE(m_connection->exec("ROLLBACK").ok());

    EXPECT_EQ(doubled(3), "6");
}

TEST_F(PreparedStatementTest, ATextTheServerRefusesGivesItsErrorEachTimeAndIsNotKept)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto refused = m_connection->execPrepared("SELEKT 1");
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.sqlState(), "42601"); // a syntax error, not a missing statement
    }
    EXPECT_EQ(preparedOnServer(), 0);
    EXPECT_EQ(doubled(5), "10");
}

TEST_F(PreparedStatementTest, ATextWithANulByteIsRefusedBeforeItIsSent)
{
    const std::string withNul("a\0b", 3);
    PgParams params;
    const auto refused = m_connection->execPrepared("SELECT $1::text", params.text(withNul));
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(m_connection->errorText(refused).find("NUL"), std::string::npos);
}

} // namespace
