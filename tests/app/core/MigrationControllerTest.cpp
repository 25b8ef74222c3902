/*
 * Tests the upgrade work of MigrationController: which steps run for the build recorded by a
 * previous run, how a build string is read as a number, and how migrateData moves an older data
 * folder into place. The fixture leaves an earlier build's traces in a fresh home: its state,
 * loose files, stores missing the banner columns, a shared status row and group defaults.
 * migrate() then runs processPreMigration and processPostMigration, in that order, and the table
 * test checks each trace. The clock is pinned, so an install time that was reset can be told apart
 * from the one the earlier build left.
 */
#include "app/core/MigrationController.h"

#include "AppCoreTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "storage/ProfileRuleListFile.h"
#include "support/FileText.h"
#include "support/SharedStatusRow.h"
#include "support/Stored.h"

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::Bundle;
using qm::AppStateData;
using qm::MigrationController;

// kEarlier is the install time the earlier build leaves; kNow is what the overridden clock
// returns. Any install time equal to kNow was therefore written during the migration.
constexpr double kEarlier = 100;
constexpr double kNow = 1'700'000'000;

// The folders, named without making them.
fs::path dataFolder()
{
    // The current data folder is ".Data" under the documents container. The path is only built
    // here, so a test can still ask whether the folder exists.
    return platform::containerDirectory(Bundle::kMainIdentifier,
                                        platform::StandardDirectory::documents) /
           ".Data";
}

using qmtest::groupDefaults;
using qmtest::profilesFolder;

// The older location is "Quillmere/.Data" under application support; migrateData moves its
// contents from here into dataFolder().
fs::path olderDataFolder()
{
    return platform::containerDirectory(Bundle::kMainIdentifier,
                                        platform::StandardDirectory::applicationSupport) /
           "Quillmere" / ".Data";
}

// Whether the store's table has the column.
bool hasColumn(qm::SWDatabase& store, const std::string& table, const std::string& column)
{
    // The check runs on the store's queue and only prepares a SELECT of the column, without
    // stepping it. Preparing fails when the column is missing, so success means the column exists.
    // sqlite3_finalize accepts the null statement left by a failed prepare.
    return store.queue().sync([&] {
        sqlite3_stmt* statement = nullptr;
        const auto sql = "SELECT " + column + " FROM " + table;
        const bool prepared = sqlite3_prepare_v2(store.connection(), sql.c_str(), -1, &statement,
                                                 nullptr) == SQLITE_OK;
        sqlite3_finalize(statement);
        return prepared;
    });
}

// Takes the banner columns away, as the tables of early builds were.
void dropBannerColumns(qm::SWDatabase& store, const std::string& table)
{
    // Each banner column is dropped in its own ALTER TABLE, run on the store's queue.
    store.queue().sync([&] {
        for (const auto* column : {"smBanner", "smBannerHide"}) {
            const auto sql = "ALTER TABLE " + table + " DROP COLUMN " + column;
            ASSERT_EQ(sqlite3_exec(store.connection(), sql.c_str(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
    });
}

class MigrationControllerTest : public qmtest::HomeTest {
protected:
    // What an earlier build leaves behind: its state, the unpacked rules,
    // compiled profile files, stores without the banner columns, a shared
    // status with blocking off and group defaults of its own.
    void leaveEarlierBuild(const std::string& build, std::int64_t sharedStatus = 0)
    {
        // The state records the given build as the previous one, with install time kEarlier and a
        // rule selection for two profiles. The table test expects that selection to be kept, or
        // its rule IDs blanked.
        leaveStateOfBuild(build, [](AppStateData& data) {
            data.installTimestamp = kEarlier;
            data.customRuleSelection() =
                platform::PlistDictionary{{"defaultProfile", "r1"}, {"p1", "r2"}};
        });
        // The loose rules file and the profiles folder are expected to be gone after the migration
        // in every build case of the table.
        qmtest::writeFile(dataFolder() / "rules", "rules");
        qmtest::writeFile(profilesFolder() / "profile_p1_data", "compiled");
        // Both stores lose the banner columns. A run whose store migrations apply is expected to
        // have smBannerHide back in both tables.
        dropBannerColumns(m_services.dataDatabase(), "BlockerProfiles");
        dropBannerColumns(m_services.cloudDatabase(), "BlockerProfileRecords");

        // The shared row's active profile "p1" is the value the group-defaults step is expected to
        // copy over "old". Its status feeds blockingStatus: with the default of 0, the migrated
        // blockingStatus is 2.
        qm::SWSharedData sharedData;
        sharedData.setActiveProfileID("p1");
        sharedData.setStatus(sharedStatus);
        EXPECT_STORED(qmtest::storeSharedRow(m_services.sharedDatabase(), sharedData));

        auto defaults = groupDefaults();
        defaults.setString("activeProfileID", "old");
        defaults.setInteger("blockerReloadType", 2);
        defaults.setInteger("blockingStatus", 0);
    }

    void migrate()
    {
        // Pre runs before post, each on its own controller. The two calls share only what
        // m_services holds: stores, state and defaults.
        MigrationController(m_services).processPreMigration();
        MigrationController(m_services).processPostMigration();
    }

    AppStateData state() { return m_services.appState().snapshot(); }

    qmtest::FreshServices m_services;
    // The override lasts as long as the fixture, so every clock read during migrate() returns
    // kNow.
    platform::ScopedClockOverride m_clock{[] { return kNow; }};
};

// One previous build, with a flag for each step that is expected to run after it.
struct BuildCase {
    std::string build;
    bool storeMigrations;
    bool installTimeReset;
    bool selectionReset;
    bool groupDefaults;
    bool darkSidebar;

    // Prints the build string, so a failing case names the build it started from.
    friend void PrintTo(const BuildCase& buildCase, std::ostream* stream)
    {
        *stream << "previous build \"" << buildCase.build << "\"";
    }
};

class MigrationTableTest : public MigrationControllerTest,
                           public testing::WithParamInterface<BuildCase> {};

TEST_P(MigrationTableTest, RunsTheStepsOfThePreviousBuild)
{
    const auto& expected = GetParam();
    leaveEarlierBuild(expected.build);

    migrate();

    EXPECT_FALSE(fs::exists(dataFolder() / "rules"));
    EXPECT_FALSE(fs::exists(profilesFolder()));
    EXPECT_EQ(hasColumn(m_services.dataDatabase(), "BlockerProfiles", "smBannerHide"),
              expected.storeMigrations);
    EXPECT_EQ(hasColumn(m_services.cloudDatabase(), "BlockerProfileRecords", "smBannerHide"),
              expected.storeMigrations);

    const auto migrated = state();
    // A reset install time becomes kNow. The state file is then opened again, which shows the new
    // value was written at once and not only kept in memory.
    EXPECT_EQ(migrated.installTimestamp, expected.installTimeReset ? kNow : kEarlier);
    // The new install time is saved at once.
    EXPECT_EQ(qm::AppState::open(qm::AppState::stateFilePath())->snapshot().installTimestamp,
              expected.installTimeReset ? kNow : kEarlier);
    const auto selection = migrated.restoration.find("crSelection");
    ASSERT_NE(selection, nullptr);
    // A reset keeps each profile key in "crSelection" but blanks its rule ID. Without a reset the
    // selection stays as leaveEarlierBuild wrote it.
    const auto expectedSelection =
        expected.selectionReset ? platform::PlistDictionary{{"defaultProfile", ""}, {"p1", ""}}
                                : platform::PlistDictionary{{"defaultProfile", "r1"}, {"p1", "r2"}};
    EXPECT_EQ(*selection, platform::PlistValue(expectedSelection));

    const auto defaults = groupDefaults();
    // When the defaults step runs, it overwrites all three keys: "old" becomes "p1", 2 becomes 1
    // and 0 becomes 2. Otherwise the earlier build's values stay.
    EXPECT_EQ(defaults.stringForKey("activeProfileID"), expected.groupDefaults ? "p1" : "old");
    EXPECT_EQ(defaults.integerForKey("blockerReloadType"), expected.groupDefaults ? 1 : 2);
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), expected.groupDefaults ? 2 : 0);

    const auto* sidebar = migrated.preferences.find("sidebarAppearance");
    ASSERT_NE(sidebar, nullptr);
    // darkSidebar expects sidebarAppearance 2; every other case expects 1.
    EXPECT_EQ(sidebar->integerValue(), expected.darkSidebar ? 2 : 1);
}

// The builds sit on each side of every step's bounds. Store migrations apply from "1" to "400",
// the install-time reset from "1" to "328", the selection reset from "2" to "269", the defaults
// step from "1" to "340", and darkSidebar only for "2" and "260". "build 7" parses to 0 and so
// behaves like "0".
INSTANTIATE_TEST_SUITE_P(PreviousBuilds, MigrationTableTest,
                         testing::Values(BuildCase{"0", false, false, false, false, false},
                                         BuildCase{"1", true, true, false, true, false},
                                         BuildCase{"2", true, true, true, true, true},
                                         BuildCase{"260", true, true, true, true, true},
                                         BuildCase{"261", true, true, true, true, false},
                                         BuildCase{"269", true, true, true, true, false},
                                         BuildCase{"270", true, true, false, true, false},
                                         BuildCase{"328", true, true, false, true, false},
                                         BuildCase{"329", true, false, false, true, false},
                                         BuildCase{"340", true, false, false, true, false},
                                         BuildCase{"341", true, false, false, false, false},
                                         BuildCase{"400", true, false, false, false, false},
                                         BuildCase{"401", false, false, false, false, false},
                                         BuildCase{"build 7", false, false, false, false, false}),
                         [](const testing::TestParamInfo<BuildCase>& paramInfo) {
                             // Test names join the case index with the parsed build number; for
                             // example, the last case, "build 7", is named "Build13_0".
                             return "Build" + std::to_string(paramInfo.index) + "_" +
                                    std::to_string(
                                        MigrationController::buildNumber(paramInfo.param.build));
                         });

TEST_F(MigrationControllerTest, BlockingStatusFollowsTheSharedStatus)
{
    // Pairs of shared status and expected blockingStatus: 1 gives 1, 0 gives 2, and 7 gives 0.
    // Build "300" lies inside the defaults step's range, so the step runs. Each pass leaves the
    // earlier build again over the previous pass.
    const struct {
        std::int64_t sharedStatus;
        std::int64_t blockingStatus;
    } cases[] = {{1, 1}, {0, 2}, {7, 0}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.sharedStatus);
        leaveEarlierBuild("300", testCase.sharedStatus);
        migrate();
        EXPECT_EQ(groupDefaults().integerForKey("blockingStatus"), testCase.blockingStatus);
    }
}

TEST(MigrationBuildNumberTest, ReadsTheLeadingInteger)
{
    // The expectations: leading spaces are skipped, digits are read up to the first other
    // character, a minus sign counts, a string that starts with no digit gives 0, and an overlong
    // number clamps to the int64 maximum.
    EXPECT_EQ(MigrationController::buildNumber("401"), 401);
    EXPECT_EQ(MigrationController::buildNumber("  42x"), 42);
    EXPECT_EQ(MigrationController::buildNumber("-3"), -3);
    EXPECT_EQ(MigrationController::buildNumber("x42"), 0);
    EXPECT_EQ(MigrationController::buildNumber(""), 0);
    EXPECT_EQ(MigrationController::buildNumber("99999999999999999999"),
              std::numeric_limits<std::int64_t>::max());
}

class MigrateDataTest : public qmtest::HomeTest {
protected:
    // The move reads only folders, so services over fresh stores are enough.
    static void migrateData()
    {
        // The services are made inside the helper, after each test has written its files.
        qmtest::FreshServices services;
        MigrationController(services).migrateData();
    }
};

TEST_F(MigrateDataTest, MovesTheOlderFolderWithItsStores)
{
    // With an older state and no current one, the whole folder moves, stores included, and the
    // older folder is deleted.
    qmtest::writeFile(olderDataFolder() / "state", "old state");
    qmtest::writeFile(olderDataFolder() / "data", "old data");

    migrateData();

    EXPECT_EQ(qmtest::readFile(dataFolder() / "state"), "old state");
    EXPECT_EQ(qmtest::readFile(dataFolder() / "data"), "old data");
    EXPECT_FALSE(fs::exists(olderDataFolder()));
}

TEST_F(MigrateDataTest, KeepsTheCurrentState)
{
    // A current state blocks the move, so both folders keep what they had.
    qmtest::writeFile(olderDataFolder() / "state", "old state");
    qmtest::writeFile(dataFolder() / "state", "current state");

    migrateData();

    EXPECT_EQ(qmtest::readFile(dataFolder() / "state"), "current state");
    EXPECT_EQ(qmtest::readFile(olderDataFolder() / "state"), "old state");
}

TEST_F(MigrateDataTest, KeepsStoresThatHaveNoStateBesideThem)
{
    qmtest::writeFile(olderDataFolder() / "state", "old state");
    // A current "data", "search" or "sync" store blocks the move on its own, even with no state
    // beside it. Each store is removed after its pass, so the next one is tested alone.
    for (const auto* store : {"data", "search", "sync"}) {
        SCOPED_TRACE(store);
        qmtest::writeFile(dataFolder() / store, "current store");

        migrateData();

        EXPECT_EQ(qmtest::readFile(dataFolder() / store), "current store");
        EXPECT_FALSE(fs::exists(dataFolder() / "state"));
        EXPECT_TRUE(fs::exists(olderDataFolder() / "state"));
        fs::remove(dataFolder() / store);
    }
}

TEST_F(MigrateDataTest, DoesNothingWithoutAnOlderState)
{
    migrateData();

    EXPECT_FALSE(fs::exists(dataFolder() / "state"));
    // fs::is_empty throws on a missing path, so this line also expects the older folder to exist
    // and be empty.
    EXPECT_TRUE(fs::is_empty(olderDataFolder()));
}

} // namespace
