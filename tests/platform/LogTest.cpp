/*
 * Tests the logger's capture hook: while a LogCapture exists it records each message with its
 * subsystem, category, level and text, whichever thread logged it, and once the capture is
 * destroyed logging goes on without it.
 */
#include "platform/Log.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(LogTest, CaptureRecordsSubsystemCategoryLevelAndText)
{
    platform::LogCapture capture;
    platform::Logger("database").error("Cannot open database");

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "com.kestrelmoor.osx.Quillmere");
    EXPECT_EQ(entries[0].category, "database");
    EXPECT_EQ(entries[0].level, platform::LogLevel::Error);
    EXPECT_EQ(entries[0].message, "Cannot open database");
}

TEST(LogTest, GeneralLogUsesTheProductCategory)
{
    platform::LogCapture capture;
    // generalLog is expected to log under one fixed product category rather than a per-area one.
    platform::generalLog().debug("Finished updating search");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].category, "quillmere");
}

TEST(LogTest, CaptureSeesMessagesFromOtherThreadsAndStopsWhenGone)
{
    auto capture = std::make_unique<platform::LogCapture>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            for (int j = 0; j < 100; ++j) {
                platform::Logger("file").debug("step");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads times 100 messages each gives 400, so no entry is lost when threads log at the
    // same time.
    EXPECT_EQ(capture->count("step"), 400u);
    capture.reset();
    platform::Logger("file").debug("after"); // no capture left to reach
}

} // namespace
