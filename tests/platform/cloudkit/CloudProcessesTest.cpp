#include "CloudTestSupport.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace cloudtest {
namespace {

constexpr char kFolderVariable[] = "QM_CLOUD_TEST_FOLDER";
constexpr int kRecordsPerWriter = 120;

// Saves records "<prefix>N" one operation each, and changes each once more,
// through a store object (a connection) of its own.
void writeRecords(const std::filesystem::path& folder, const std::string& prefix,
                  const std::string& device)
{
    SqliteBackend backend(folder);
    CloudServer server(backend);
    const Caller caller{{kContainer, "alice"}, device};
    for (int index = 0; index < kRecordsPerWriter; ++index) {
        const auto result =
            server.modifyRecords(caller, {profileRecord(prefix + std::to_string(index))}, {});
        ASSERT_FALSE(result.error) << result.error->description();
        auto changed = result.saves.front().record.value();
        changed.setObject("atAds", std::int64_t{0});
        ASSERT_FALSE(server.modifyRecords(caller, {changed}, {}).error);
    }
}

// Two processes write one store at once while a third connection fetches
// with tokens in a loop: nothing is lost, and the reader sees every change
// once, ending with each record's last version.
TEST(CloudProcessesTest, ConcurrentWritersLoseNothingAndAReaderSeesEachChangeOnce)
{
    qmtest::TempDir folder;
    SqliteBackend backend(folder.path());
    CloudServer server(backend);
    const Caller reader{{kContainer, "alice"}, "device-reader"};
    ASSERT_FALSE(server.modifyZones(reader, {RecordZone{{kZone}}}, {}).error);

    const qmtest::ScopedEnvironment folderForChild(kFolderVariable, folder.path().string());
    qmtest::ChildTestProcess child("CloudWriterProcess.DISABLED_WritesRecords");
    ASSERT_TRUE(child.started());
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        writeRecords(folder.path(), "parent-", "device-parent");
        writing = false;
    });

    std::map<std::pair<std::string, std::string>, int> seenChanges;
    std::map<std::string, std::string> lastTag;
    std::optional<ServerChangeToken> token;
    const auto fetch = [&] {
        const auto result = server.fetchZoneChanges(reader, {{{kZone}, token}});
        ASSERT_FALSE(result.error) << result.error->description();
        for (const auto& page : result.zones.front().pages) {
            for (const auto& change : page.changes) {
                const auto& record = std::get<Record>(change);
                const auto& name = record.recordID().recordName;
                ++seenChanges[{name, *record.recordChangeTag()}];
                lastTag[name] = *record.recordChangeTag();
            }
        }
        token = result.zones.front().finalToken;
    };
    int rounds = 0;
    while (writing) {
        fetch();
        ++rounds;
        // A reader that never pauses would starve the writers' busy waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    writer.join();
    EXPECT_TRUE(child.succeeded());
    fetch();

    EXPECT_GT(rounds, 1);
    for (const auto& [change, count] : seenChanges) {
        EXPECT_EQ(count, 1) << change.first << " " << change.second;
    }
    const auto all = server.fetchZoneChanges(reader, {{{kZone}, std::nullopt}});
    std::size_t records = 0;
    for (const auto& page : all.zones.front().pages) {
        for (const auto& change : page.changes) {
            const auto& record = std::get<Record>(change);
            EXPECT_EQ(lastTag[record.recordID().recordName], *record.recordChangeTag());
            EXPECT_EQ(record.integerForKey("atAds"), 0);
            ++records;
        }
    }
    EXPECT_EQ(records, 2U * kRecordsPerWriter);
    EXPECT_EQ(lastTag.size(), 2U * kRecordsPerWriter);
}

// Runs only as the child of the test above, which names the folder.
TEST(CloudWriterProcess, DISABLED_WritesRecords)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr) << kFolderVariable << " names the cloud folder";
    writeRecords(folder, "child-", "device-child");
}

} // namespace
} // namespace cloudtest
