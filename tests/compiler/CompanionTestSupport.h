#pragma once

#include "compiler/SWCompanionController.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

inline constexpr char kActiveProfile[] = "activeProfile";
// How long a companion test waits for posts from another process.
inline constexpr double kCompanionPatienceSeconds = 10;

// A fresh home with the shared store, its status row removed, and a
// distributed centre of its own whose "extensionUpdate" posts from
// "QuillmereExtension" are counted.
class CompanionTest : public testing::Test {
protected:
    CompanionTest();

    // Stores (or overwrites) the status row: `activeProfileID` kActiveProfile and the given
    // website-rule status, for the actions 5, 3 and 7 in that order.
    void storeSharedData(const std::string& domainStatus = "-1,-1,-1", std::int64_t status = 1);
    // A companion on the test's store and centre.
    std::unique_ptr<qm::SWCompanionController> makeCompanion();

    // The "extensionUpdate" posts received so far: a marker posted after them
    // is awaited, so every earlier post has arrived.
    int postsSoFar();

    std::vector<qm::SWSharedCustomRule> sharedRules();
    std::vector<qm::SWProfileRule> compiledRules(qm::BlockerAction action,
                                                 const std::string& profileID = kActiveProfile);
    std::int64_t blockingStatus();

    ScopedHome m_home;
    qm::SWSharedDatabase m_sharedDatabase;

private:
    TempDir m_notificationFolder;
    platform::DistributedNotificationCenter m_center{m_notificationFolder.path()};
    int m_posts = 0;
    int m_markers = 0;
    platform::DistributedNotificationCenter::Observation m_postObservation;
    platform::DistributedNotificationCenter::Observation m_markerObservation;
};

} // namespace qmtest
