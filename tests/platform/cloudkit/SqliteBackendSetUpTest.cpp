// The embedded cloud's set-up while other processes use the same new store:
// two installations may open a new cloud folder at the same moment.

#include "CloudTestSupport.h"
#include "platform/Log.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

constexpr char kFolderVariable[] = "QM_CLOUD_SET_UP_FOLDER";
constexpr int kOpeningRounds = 20;

using cloudtest::kAlice;

// Whether the condition holds within a generous time; looks every millisecond.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The same, looking again at once.
bool eventuallyAtOnce(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool waitForFile(const std::filesystem::path& file)
{
    return eventually([&] { return std::filesystem::exists(file); });
}

void touch(const std::filesystem::path& file)
{
    std::ofstream{file};
}

// The folders and signal files of a test and its child, under one root.
struct Places {
    explicit Places(std::filesystem::path folder)
        : root(std::move(folder))
    {
    }
    std::filesystem::path cloud() const { return root / "cloud"; }
    std::filesystem::path held() const { return root / "held"; }
    std::filesystem::path release() const { return root / "release"; }
    std::filesystem::path round(int index) const
    {
        return root / ("round-" + std::to_string(index));
    }
    std::filesystem::path startingLine() const { return root / "starting-line"; }

    std::filesystem::path root;
};

// The places with the cloud folder made, for a child that opens its store.
Places withCloudFolder(const std::filesystem::path& root)
{
    Places places(root);
    std::filesystem::create_directories(places.cloud());
    return places;
}

Places childPlaces()
{
    const char* root = std::getenv(kFolderVariable);
    EXPECT_NE(root, nullptr) << kFolderVariable << " names the test's folder";
    return Places(root ? root : "");
}

using cloudtest::createZone;

// Another process holding the write lock of a new store file (a connection
// of its own in a transaction), as another installation setting the store
// up at the same moment; it lets go when released or destroyed.
class OtherProcessHoldingTheStore {
public:
    explicit OtherProcessHoldingTheStore(const std::filesystem::path& root)
        : m_places(withCloudFolder(root))
        , m_folder(kFolderVariable, root.string())
        , m_child("StoreLockProcess.DISABLED_HoldsANewStoreUntilReleased")
    {
    }
    ~OtherProcessHoldingTheStore() { touch(m_places.release()); }
    OtherProcessHoldingTheStore(const OtherProcessHoldingTheStore&) = delete;
    OtherProcessHoldingTheStore& operator=(const OtherProcessHoldingTheStore&) = delete;

    // Waits until the other process holds the lock: whether it does.
    bool holding()
    {
        return eventually(
                   [&] { return std::filesystem::exists(m_places.held()) || m_child.ended(); }) &&
               std::filesystem::exists(m_places.held());
    }

    // Lets go, and waits for the process: whether it held and let go.
    bool release()
    {
        touch(m_places.release());
        return m_child.succeeded();
    }

private:
    Places m_places;
    qmtest::ScopedEnvironment m_folder;
    qmtest::ChildTestProcess m_child;
};

// Runs only as the child of the tests below, which name the folder.
TEST(StoreLockProcess, DISABLED_HoldsANewStoreUntilReleased)
{
    const auto places = childPlaces();
    sqlite3* opened = nullptr;
    const int result = sqlite3_open((places.cloud() / SqliteBackend::kFileName).c_str(), &opened);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> database(opened, &sqlite3_close);
    ASSERT_EQ(result, SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    touch(places.held());
    EXPECT_TRUE(waitForFile(places.release()));
    EXPECT_EQ(sqlite3_exec(database.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// Two counters that the test and its child map from one file: the rounds the
// child is ready for and the rounds the test has started, so that both begin
// a round's set-up within moments of each other.
class StartingLine {
public:
    explicit StartingLine(const std::filesystem::path& file)
    {
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0 || ::ftruncate(descriptor, sizeof(Counters)) != 0) {
            ADD_FAILURE() << "the starting line cannot be made: " << file;
        } else if (void* mapped = ::mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE,
                                         MAP_SHARED, descriptor, 0);
                   mapped != MAP_FAILED) {
            m_counters = static_cast<Counters*>(mapped);
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    ~StartingLine()
    {
        if (m_counters) {
            ::munmap(m_counters, sizeof(Counters));
        }
    }
    StartingLine(const StartingLine&) = delete;
    StartingLine& operator=(const StartingLine&) = delete;

    bool mapped() const { return m_counters != nullptr; }
    void markReady(int round) { std::atomic_ref(m_counters->ready).store(round); }
    void start(int round) { std::atomic_ref(m_counters->started).store(round); }
    bool waitUntilReady(int round) { return reached(m_counters->ready, round); }
    bool waitForStart(int round) { return reached(m_counters->started, round); }

private:
    struct Counters {
        alignas(std::atomic_ref<int>::required_alignment) int ready;
        alignas(std::atomic_ref<int>::required_alignment) int started;
    };

    // Yields rather than sleeps, so that the wait ends as soon as it may.
    static bool reached(int& counter, int round)
    {
        return eventuallyAtOnce([&] { return std::atomic_ref(counter).load() >= round; });
    }

    Counters* m_counters = nullptr;
};

// Runs only as the child of the test below: in each round, once ready, sets
// up the round's new store as soon as the round starts.
TEST(StoreOpeningProcess, DISABLED_SetsUpEachRoundsStore)
{
    const auto places = childPlaces();
    StartingLine line(places.startingLine());
    ASSERT_TRUE(line.mapped());
    for (int round = 1; round <= kOpeningRounds; ++round) {
        line.markReady(round);
        ASSERT_TRUE(line.waitForStart(round)) << round;
        const SqliteBackend backend(places.round(round) / "cloud");
        EXPECT_FALSE(backend.refusal()) << round << ": " << *backend.refusal();
    }
}

// The set-up waits while another process holds the new store, and ends once
// the other lets go.
TEST(SqliteBackendTest, WaitsOutANewStoreAnotherProcessHolds)
{
    const qmtest::TempDir root;
    const Places places(root.path());
    OtherProcessHoldingTheStore other(root.path());
    ASSERT_TRUE(other.holding());
    const platform::LogCapture log;
    const std::string waiting = "The cloud store is busy; its set-up waits: " +
                                (places.cloud() / SqliteBackend::kFileName).string();
    std::atomic<bool> ended = false;
    std::unique_ptr<SqliteBackend> backend;
    std::jthread settingUp([&] {
        backend = std::make_unique<SqliteBackend>(places.cloud());
        ended = true;
    });

    ASSERT_TRUE(eventually([&] { return ended || log.count(waiting) > 0; }));
    EXPECT_FALSE(ended) << "the set-up ended while the store was held";
    ASSERT_TRUE(other.release());
    settingUp.join();
    EXPECT_FALSE(backend->refusal()) << *backend->refusal();
    EXPECT_FALSE(createZone(*backend));
}

// A set-up that found the store busy for longer than it waits is not final:
// the next operation sets the store up again.
TEST(SqliteBackendTest, ASetUpRefusedAsBusyIsTriedAgainByTheNextOperation)
{
    const qmtest::TempDir root;
    OtherProcessHoldingTheStore other(root.path());
    ASSERT_TRUE(other.holding());
    SqliteBackend backend(Places(root.path()).cloud(), std::chrono::milliseconds(50));
    ASSERT_TRUE(backend.refusal());
    EXPECT_NE(backend.refusal()->find("database is locked"), std::string::npos)
        << *backend.refusal();
    EXPECT_TRUE(createZone(backend)) << "set up while still held";

    ASSERT_TRUE(other.release());
    const auto error = createZone(backend);
    EXPECT_FALSE(error) << error->description();
    EXPECT_FALSE(backend.refusal()) << *backend.refusal();
}

// Two processes set up the same new store at once, round after round: each
// set-up succeeds.
TEST(SqliteBackendTest, TwoProcessesSettingUpANewStoreAtOnceBothSucceed)
{
    const qmtest::TempDir root;
    const Places places(root.path());
    StartingLine line(places.startingLine());
    ASSERT_TRUE(line.mapped());
    const qmtest::ScopedEnvironment folder(kFolderVariable, root.path().string());
    qmtest::ChildTestProcess child("StoreOpeningProcess.DISABLED_SetsUpEachRoundsStore");
    ASSERT_TRUE(child.started());
    for (int round = 1; round <= kOpeningRounds; ++round) {
        ASSERT_TRUE(line.waitUntilReady(round)) << round;
        line.start(round);
        const SqliteBackend backend(places.round(round) / "cloud");
        EXPECT_FALSE(backend.refusal()) << round << ": " << *backend.refusal();
    }
    EXPECT_TRUE(child.succeeded());
}

} // namespace
