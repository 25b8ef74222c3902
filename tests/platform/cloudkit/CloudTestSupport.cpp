/*
 * Supplies the shared fixtures of the cloud conformance tests: a factory per backend kind, a
 * fixture that builds a fresh CloudServer over that backend for each test, and helpers that make
 * zones, save records and fetch changes while turning errors into test failures. The Postgres
 * factory opens a new database of the test cluster for every test and ties its lifetime to the
 * backend that uses it. Helpers that take a Caller run the fixture's server, while the free
 * createZone builds a temporary server over any backend.
 */
#include "CloudTestSupport.h"

#include "platform/cloudkit/SqliteBackend.h"
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "support/PgTestCluster.h"

namespace cloudtest {
namespace {

// The server backend on a fresh database of the test cluster, as the
// administration (the suite also adds faults, sets quotas and serves several
// users through one backend); the database goes with it.
class PostgresTestBackend final : public Backend {
public:
    explicit PostgresTestBackend(std::unique_ptr<qmtest::PgTestDatabase> database)
        : m_database(std::move(database))
        , m_backend(m_database->adminUrl(), ServerAccess::administration)
    {
    }

    std::optional<Error> transact(const Work& work) override { return m_backend.transact(work); }
    std::string location() const override { return m_backend.location(); }

private:
    // Declared before m_backend, so it is built first, when the constructor reads its admin URL,
    // and destroyed after the backend.
    std::unique_ptr<qmtest::PgTestDatabase> m_database;
    // Closed before its database is dropped.
    PostgresBackend m_backend;
};

// Each call opens a separate database, so every test starts without data.
std::shared_ptr<Backend> openPostgresTestBackend()
{
    auto database = qmtest::openTestDatabase();
    if (!database) {
        // The test is skipped or failed already and does not run; a backend
        // that is never asked stands in.
        return std::make_shared<PostgresBackend>("postgresql://", ServerAccess::administration);
    }
    return std::make_shared<PostgresTestBackend>(std::move(database));
}

} // namespace

// Builds a temporary CloudServer over the backend; an empty result means the zone was made.
std::optional<Error> createZone(Backend& backend)
{
    return CloudServer(backend).modifyZones(kAlice, {RecordZone{{kZone}}}, {}).error;
}

// The embedded store goes in a "cloud" subfolder of the test's own folder; the Postgres factory
// ignores the folder.
std::vector<BackendFactory> conformanceBackends()
{
    return {
        {"Embedded",
         [](const std::filesystem::path& folder) {
             return std::make_shared<SqliteBackend>(folder / "cloud");
         }},
        {"Postgres", [](const std::filesystem::path&) { return openPostgresTestBackend(); }},
    };
}

// Gives each instance its suffix, as in Backends/FaultTest.Name/Embedded; both names are plain
// letters, as gtest needs for test names.
std::string backendName(const testing::TestParamInfo<BackendFactory>& info)
{
    return info.param.name;
}

// Member order in the class matters: m_folder exists before the factory gets its path, and
// m_server binds to the backend only after it is made; destruction runs the other way.
CloudTest::CloudTest()
    : m_backend(GetParam().make(m_folder.path()))
    , m_server(*m_backend)
{
}

void CloudTest::createZone(const Caller& caller, const std::string& zoneName)
{
    const auto result = m_server.modifyZones(caller, {RecordZone{{zoneName}}}, {});
    // The message after the assertion is built only when it fails, so error is dereferenced only
    // when set; a fatal failure here leaves only this helper, not the calling test.
    ASSERT_FALSE(result.error) << result.error->description();
}

std::vector<Record> CloudTest::save(const Caller& caller, const std::vector<Record>& records)
{
    const auto result = m_server.modifyRecords(caller, records, {});
    EXPECT_FALSE(result.error) << result.error->description();
    std::vector<Record> saved;
    // Outcomes without a record are dropped, so a count below the input is what flags a partial
    // save; the returned records are the server's, with their change tags.
    for (const auto& outcome : result.saves) {
        if (outcome.record) {
            saved.push_back(outcome.record.value());
        }
    }
    EXPECT_EQ(saved.size(), records.size());
    return saved;
}

Record CloudTest::save(const Caller& caller, const Record& record)
{
    auto saved = save(caller, std::vector<Record>{record});
    // Falls back to the input when nothing came back, so the caller still gets a record after a
    // failure already reported.
    return saved.empty() ? record : saved.front();
}

ZoneChangesOutcome CloudTest::fetchZone(const Caller& caller,
                                        const std::optional<ServerChangeToken>& token,
                                        const std::string& zoneName)
{
    auto result = m_server.fetchZoneChanges(caller, {{{zoneName}, token}});
    EXPECT_FALSE(result.error) << result.error->description();
    EXPECT_EQ(result.zones.size(), 1U);
    // An empty outcome instead of indexing past an empty list.
    return result.zones.empty() ? ZoneChangesOutcome{} : std::move(result.zones.front());
}

Record profileRecord(const std::string& name, const std::string& zoneName)
{
    Record record("Profiles", RecordID{name, zoneName});
    record.setObject("name", "Profile " + name);
    // The switch is an int64 field set to 1.
    record.setObject("atAds", std::int64_t{1});
    return record;
}

std::vector<std::string> changeNames(const std::vector<RecordChange>& changes)
{
    std::vector<std::string> names;
    for (const auto& change : changes) {
        if (const auto* record = std::get_if<Record>(&change)) {
            // A save of p1 and a deletion of p2 give {"p1", "-p2"}.
            names.push_back(record->recordID().recordName);
        } else {
            names.push_back("-" + std::get<RecordDeletion>(change).recordID.recordName);
        }
    }
    return names;
}

std::vector<std::string> changeNames(const ZoneChangesOutcome& outcome)
{
    std::vector<std::string> names;
    for (const auto& page : outcome.pages) {
        const auto pageNames = changeNames(page.changes);
        // Pages are concatenated in the order the server returned them.
        names.insert(names.end(), pageNames.begin(), pageNames.end());
    }
    return names;
}

} // namespace cloudtest
