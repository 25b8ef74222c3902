/*
 * Implements the companion test fixture. Each fixture first deletes the shared store's status row,
 * then observes its own distributed centre for extension posts and for a private marker.
 * postsSoFar uses the marker to flush delivery: it posts one and pumps the main queue until that
 * marker is counted, so every earlier post has already been counted. The other helpers read back
 * the shared rules, the rules stored in a profile's store and the blocking status in group
 * defaults.
 */
#include "CompanionTestSupport.h"

#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/SharedStatusRow.h"
#include "support/Stored.h"

#include <sqlite3.h>

namespace qmtest {
namespace {

// The marker is observed with no object filter and posted only by postsSoFar, so only those posts
// raise m_markers.
constexpr char kMarker[] = "companionTestMarker";
// Runs the statement on a connection of its own to the shared store's file.
void runOnSharedFile(const char* sql)
{
    // The path is built here by hand, so it must match where the shared store keeps its file.
    const auto file =
        *platform::groupContainer(platform::Bundle::kGroupIdentifier) / ".Shared" / "shared_data";
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);
}

} // namespace

CompanionTest::CompanionTest()
{
    // The store's template comes with a status row.
    runOnSharedFile("DELETE FROM SharedData");
    // The observations are kept in members so they stay registered for the fixture's lifetime.
    m_postObservation = m_center.addObserver("extensionUpdate", "QuillmereExtension",
                                             [this](const auto&) { ++m_posts; });
    m_markerObservation =
        m_center.addObserver(kMarker, std::nullopt, [this](const auto&) { ++m_markers; });
}

void CompanionTest::storeSharedData(const std::string& domainStatus, std::int64_t status)
{
    qm::SWSharedData data;
    data.setActiveProfileID(kActiveProfile);
    data.setDomainStatus(domainStatus);
    data.setStatus(status);
    EXPECT_STORED(qmtest::storeSharedRow(m_sharedDatabase, data));
}

std::unique_ptr<qm::SWCompanionController> CompanionTest::makeCompanion()
{
    return std::make_unique<qm::SWCompanionController>(m_sharedDatabase, m_center);
}

int CompanionTest::postsSoFar()
{
    // The target is taken before posting, so the wait ends on this marker and not on an earlier
    // one; for example, with 2 markers counted the wait is for 3.
    const int expected = m_markers + 1;
    m_center.post(kMarker, "test");
    EXPECT_TRUE(platform::mainQueue().pumpUntil([&] { return m_markers == expected; },
                                                kCompanionPatienceSeconds));
    return m_posts;
}

std::vector<qm::SWSharedCustomRule> CompanionTest::sharedRules()
{
    return m_sharedDatabase.getSharedCustomRules().value();
}

std::vector<qm::SWProfileRule> CompanionTest::compiledRules(qm::BlockerAction action,
                                                            const std::string& profileID)
{
    // Each call opens a new connection to the profile's store.
    return qm::SWProfileDatabase(profileID).getProfileRulesByAction(action).value();
}

std::int64_t CompanionTest::blockingStatus()
{
    return platform::UserDefaults::suiteNamed(platform::Bundle::kGroupIdentifier)
        ->integerForKey("blockingStatus");
}

} // namespace qmtest
