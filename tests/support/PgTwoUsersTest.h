#pragma once

#include "support/PgTestCluster.h"

#include <memory>

#include <gtest/gtest.h>

namespace qmtest {

// A fresh database of the test cluster with the users alice and bob. When
// SetUp leaves m_database empty or fails, the test was skipped or failed.
class PgTwoUsersTest : public testing::Test {
protected:
    void SetUp() override;

    std::unique_ptr<PgTestDatabase> m_database;
    PgTestDatabase::User m_alice;
    PgTestDatabase::User m_bob;
};

} // namespace qmtest
