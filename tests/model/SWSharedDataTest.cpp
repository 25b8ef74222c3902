/*
 * Tests SWSharedData, the shared record of profiles and extension status. copy() resets the
 * website status and the reload flag to their defaults. isEqual compares only the active profile,
 * timestamps, profile names, profile IDs and status, so a copy still equals its source. fullCopy
 * keeps every field, and description names each one in a fixed format.
 */
#include "model/SWSharedData.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::SWSharedData;

// Applies one change to a copy, so the original stays the reference for isEqual; because copy()
// resets website status and reload, the ignored changes to those are made after copying.
SWSharedData changed(const SWSharedData& data, const std::function<void(SWSharedData&)>& change)
{
    auto copy = data.copy();
    change(copy);
    return copy;
}

TEST(SWSharedDataTest, NewRecordHasTheDefaults)
{
    const platform::ScopedClockOverride clock([] { return 1700000000.25; });
    const SWSharedData data;
    // Both version fields default to the bundle's short version string; the assertion guards the
    // dereferences below.
    const auto version = platform::Bundle::infoDictionaryValue("CFBundleShortVersionString");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(data.activeProfileID(), "defaultProfile");
    EXPECT_EQ(data.timestamps(), "0,0");
    EXPECT_EQ(data.profiles(), "Default Profile");
    EXPECT_EQ(data.profileIDs(), "defaultProfile");
    EXPECT_EQ(data.profileUpdates(), "0");
    EXPECT_EQ(data.status(), 1);
    EXPECT_EQ(data.addDate(), 1700000000.25);
    EXPECT_EQ(data.appVersion(), *version);
    EXPECT_EQ(data.extVersion(), *version);
    // Three -1 entries are the website status a new record starts with, and the status copy()
    // restores.
    EXPECT_EQ(data.domainStatus(), "-1,-1,-1");
    EXPECT_EQ(data.reload(), 0);
}

TEST(SWSharedDataTest, EqualityLooksAtProfilesAndStatusOnly)
{
    SWSharedData data;
    data.setActiveProfileID("1a2b3c4d5e");
    // Website status, reload, profile updates, creation date and both versions play no part in
    // isEqual.
    const std::vector<std::function<void(SWSharedData&)>> ignored = {
        [](SWSharedData& d) { d.setDomainStatus("1,0,-1"); },
        [](SWSharedData& d) { d.setReload(1); },
        [](SWSharedData& d) { d.setProfileUpdates("5"); },
        [](SWSharedData& d) { d.setAddDate(5); },
        [](SWSharedData& d) { d.setAppVersion("9.9"); },
        [](SWSharedData& d) { d.setExtVersion("9.9"); },
    };
    for (const auto& change : ignored) {
        EXPECT_TRUE(data.isEqual(changed(data, change)));
    }
    // Each of these five changes on its own must make the records differ.
    const std::vector<std::function<void(SWSharedData&)>> counted = {
        [](SWSharedData& d) { d.setActiveProfileID("other"); },
        [](SWSharedData& d) { d.setTimestamps("1,0"); },
        [](SWSharedData& d) { d.setProfiles("A,B"); },
        [](SWSharedData& d) { d.setProfileIDs("a,b"); },
        [](SWSharedData& d) { d.setStatus(0); },
    };
    for (const auto& change : counted) {
        EXPECT_FALSE(data.isEqual(changed(data, change)));
    }
}

TEST(SWSharedDataTest, CopyLeavesWebsiteStatusAndReloadRequestBehind)
{
    SWSharedData data;
    data.setActiveProfileID("1a2b3c4d5e");
    data.setTimestamps("1,2");
    data.setProfiles("A,B");
    data.setProfileIDs("1a2b3c4d5e,defaultProfile");
    data.setProfileUpdates("3,4");
    data.setStatus(0);
    data.setAddDate(12.5);
    data.setAppVersion("2.0");
    data.setExtVersion("2.1");
    data.setDomainStatus("1,0,-1");
    data.setReload(1);

    const auto copy = data.copy();
    EXPECT_EQ(copy.activeProfileID(), "1a2b3c4d5e");
    EXPECT_EQ(copy.timestamps(), "1,2");
    EXPECT_EQ(copy.profiles(), "A,B");
    EXPECT_EQ(copy.profileIDs(), "1a2b3c4d5e,defaultProfile");
    EXPECT_EQ(copy.profileUpdates(), "3,4");
    EXPECT_EQ(copy.status(), 0);
    EXPECT_EQ(copy.addDate(), 12.5);
    EXPECT_EQ(copy.appVersion(), "2.0");
    EXPECT_EQ(copy.extVersion(), "2.1");
    // The copy holds the defaults, not the source's 1,0,-1 and reload 1.
    EXPECT_EQ(copy.domainStatus(), "-1,-1,-1");
    EXPECT_EQ(copy.reload(), 0);
    EXPECT_TRUE(copy.isEqual(data));
    // A full copy keeps them too.
    EXPECT_EQ(data.fullCopy().description(), data.description());
}

TEST(SWSharedDataTest, DescriptionNamesEveryField)
{
    SWSharedData data;
    data.setAppVersion("1.0");
    data.setExtVersion("1.1");
    // The exact text is fixed here, including the hyphen separators up to status and the commas
    // after it.
    EXPECT_EQ(data.description(),
              "activeProfileID: defaultProfile - timestamps: 0,0 - profiles: Default Profile - "
              "profileIDs: defaultProfile - profileUpdates: 0 - status: 1 - domainStatus: "
              "-1,-1,-1, reload: 0, appVersion: 1.0, extVersion: 1.1");
}

} // namespace
