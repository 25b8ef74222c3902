/*
 * Tests ExtensionState, which keeps two flags, statusUpdated and blockingCounter, in a "state"
 * archive in the folder an SWFileHandler points to. A first run writes defaults whose
 * blockingCounter is on from services version 5. Later runs read the archive back. Empty,
 * non-plist, wrong-class or wrongly typed archives fall back to the defaults, log once and are
 * written again, and a missing flag reads as off. A failed write is logged and leaves the stored
 * file unchanged; the shared instance keeps its file in its own ".Data" in application support.
 */
#include "extensions/toolbar/state/ExtensionState.h"

#include "platform/Log.h"
#include "platform/PlistValue.h"
#include "support/FakeSafariHost.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

using qm::ExtensionSettings;
using qm::ExtensionState;
using qm::SWFileHandler;
using qmtest::FakeSafariHost;

SWFileHandler folderIn(const qmtest::TempDir& directory)
{
    SWFileHandler folder;
    folder.setPath(directory.path());
    return folder;
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string binaryPlist(const platform::PlistValue& value)
{
    // Binary property list bytes, used to build archives the reader must accept or reject.
    const auto data = value.toBinary();
    return std::string(data->begin(), data->end());
}

TEST(ExtensionStateTest, AFirstRunWritesTheDefaultsOfTheServicesVersion)
{
    const struct {
        std::optional<std::int64_t> version;
        bool blockingCounter;
    } cases[] = {{std::nullopt, false}, {4, false}, {5, true}, {6, true}};
    for (const auto& c : cases) {
        const FakeSafariHost host(FakeSafariHost::plainHandlers(),
                                  FakeSafariHost::Script::withServicesVersion(c.version));
        const qmtest::TempDir directory;
        const ExtensionState state(folderIn(directory));
        EXPECT_FALSE(state.statusUpdated());
        EXPECT_EQ(state.blockingCounter(), c.blockingCounter) << c.version.value_or(-1);
        ASSERT_TRUE(state.checkDataExists());
        // loadData returns exactly what the constructor wrote.
        EXPECT_EQ(state.loadData(), (ExtensionSettings{false, c.blockingCounter}));
    }
}

TEST(ExtensionStateTest, SavedSettingsAreReadBackByTheNextRun)
{
    const qmtest::TempDir directory;
    for (const ExtensionSettings settings :
         {ExtensionSettings{true, false}, ExtensionSettings{false, true},
          ExtensionSettings{true, true}}) {
        {
            // One instance saves each pair, and the next instance reads it from the same folder.
            ExtensionState state(folderIn(directory));
            state.setStatusUpdated(settings.statusUpdated);
            state.setBlockingCounter(settings.blockingCounter);
            ASSERT_TRUE(state.saveData());
        }
        const ExtensionState next(folderIn(directory));
        EXPECT_EQ(next.settings(), settings);
        // std::to_string of a bool gives "1" or "0", as in "statusUpdated: 1, blockingCounter: 0".
        EXPECT_EQ(next.description(),
                  "statusUpdated: " + std::to_string(settings.statusUpdated) +
                      ", blockingCounter: " + std::to_string(settings.blockingCounter));
    }
}

TEST(ExtensionStateTest, AnUnreadableArchiveGivesTheDefaultsAndIsWrittenAgain)
{
    const FakeSafariHost host(FakeSafariHost::plainHandlers(),
                              FakeSafariHost::Script::withServicesVersion(5));
    const ExtensionSettings defaults{false, true};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a property list", "not an archive"},
        {"another class",
         binaryPlist(platform::PlistDictionary{{"$class", "AppState"}, {"statusUpdated", true}})},
        {"a flag of the wrong type",
         binaryPlist(platform::PlistDictionary{
             {"$class", "ExtensionState"}, {"statusUpdated", "yes"}, {"blockingCounter", false}})},
    };
    for (const auto& c : cases) {
        const qmtest::TempDir directory;
        writeBytes(directory.path() / "state", c.bytes);
        const platform::LogCapture log;
        const ExtensionState state(folderIn(directory));
        EXPECT_EQ(state.settings(), defaults) << c.name;
        // Returning the defaults from disk shows the bad file was replaced.
        EXPECT_EQ(state.loadData(), defaults) << c.name << ": written again";
        // Exactly one log line per construction.
        EXPECT_EQ(log.count("The extension's settings could not be read; they start again from "
                            "the defaults."),
                  1u)
            << c.name;
    }
}

TEST(ExtensionStateTest, AnArchiveMissingAFlagReadsItOff)
{
    const FakeSafariHost host(FakeSafariHost::plainHandlers(),
                              FakeSafariHost::Script::withServicesVersion(5));
    const qmtest::TempDir directory;
    writeBytes(directory.path() / "state",
               binaryPlist(platform::PlistDictionary{{"$class", "ExtensionState"},
                                                     {"statusUpdated", true}}));
    const ExtensionState state(folderIn(directory));
    // blockingCounter is off even though version 5's default is on, so a missing flag is not
    // filled from the defaults.
    EXPECT_EQ(state.settings(), (ExtensionSettings{true, false}));
}

TEST(ExtensionStateTest, AFailedWriteIsReportedAndKeepsTheStoredSettings)
{
    const qmtest::TempDir directory;
    ExtensionState state(folderIn(directory));
    state.setStatusUpdated(true);
    ASSERT_TRUE(state.saveData());

    state.setStatusUpdated(false);
    const platform::LogCapture log;
    {
        // A 4-byte limit makes the write fail, and scoping lifts it before loadData runs.
        const qmtest::ScopedFileSizeLimit fullDevice(4);
        EXPECT_FALSE(state.saveData());
    }
    EXPECT_EQ(log.count("The extension's settings could not be saved."), 1u);
    EXPECT_TRUE(state.loadData()->statusUpdated) << "the stored settings stay";
    // Only memory holds the new value; the file still has the one saved before.
    EXPECT_FALSE(state.statusUpdated()) << "the process keeps the new value";
}

TEST(ExtensionStateTest, AFolderThatCannotHoldTheFileIsReportedAndTheDefaultsHold)
{
    const FakeSafariHost host(FakeSafariHost::plainHandlers(),
                              FakeSafariHost::Script::withServicesVersion(5));
    const qmtest::TempDir directory;
    SWFileHandler missing;
    missing.setPath(directory.path() / "missing");
    const platform::LogCapture log;
    // The folder does not exist, so construction logs the failure and keeps the version 5 defaults
    // in memory.
    ExtensionState state(missing);
    EXPECT_EQ(log.count("The extension's settings file could not be created."), 1u);
    EXPECT_EQ(state.settings(), (ExtensionSettings{false, true}));
    EXPECT_FALSE(state.createData());
    EXPECT_FALSE(state.saveData());
    // Only the failed saveData is logged; createData fails without a message.
    EXPECT_EQ(log.count("The extension's settings could not be saved."), 1u);
}

TEST(ExtensionStateTest, ServicesVersionAvailability)
{
    const struct {
        std::optional<std::int64_t> told;
        std::int64_t asked;
        bool available;
    } cases[] = {
        {std::nullopt, 0, true},
        {std::nullopt, 2, false},
        {std::nullopt, 5, false},
        {4, 0, true},
        {4, 2, true},
        {4, 5, false},
        {5, 0, true},
        {5, 2, true},
        {5, 5, true},
    };
    for (const auto& c : cases) {
        const FakeSafariHost host(FakeSafariHost::plainHandlers(),
                                  FakeSafariHost::Script::withServicesVersion(c.told));
        EXPECT_EQ(ExtensionState::isSafariVersionAvailable(c.asked), c.available)
            << "told " << c.told.value_or(-1) << ", asked " << c.asked;
    }
}

TEST(ExtensionStateTest, TheProcessesSettingsLiveInItsOwnContainer)
{
    auto& state = ExtensionState::sharedInstance();
    // Every call returns the same object.
    EXPECT_EQ(&state, &ExtensionState::sharedInstance());
    EXPECT_TRUE(state.checkDataExists());
    const SWFileHandler data(".Data", qm::Location::applicationSupport);
    // The shared instance's file is named "state" in ".Data" under application support.
    EXPECT_TRUE(data.fileExists("state"));
}

} // namespace
