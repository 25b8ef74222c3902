/*
 * Checks the cloud_state helpers that read and write sync state inside the plist dictionary
 * AppStateData::cloud: the status, two change tokens, the user ID, the sync switch, a timestamp
 * and a mark for a store waiting to be journalled. Tests put raw PlistValues under the keys
 * "status", "tokens", "userID" and "storeUnjournalled", then read them back through the helpers. A
 * missing, wrongly typed or out-of-range value reads as the default (off, absent or false) instead
 * of failing.
 */
#include "app/sync/CloudState.h"

#include <gtest/gtest.h>

namespace {

using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;
using platform::ck::ServerChangeToken;
using qm::AppStateData;
using qm::SyncStatus;
using qm::SyncTokens;
namespace cloud_state = qm::cloud_state;

TEST(CloudStateTest, StoredStatusOutsideTheTransitionsReadsAsOff)
{
    struct Case {
        const char* name;
        std::optional<PlistValue> stored;
        SyncStatus status;
    };
    // Only the integers 2, 3 and 4 map to on, turningOn and turningOff. A missing key, 0, 1 and 5
    // all read as off, and so does the string "2", because text is not parsed as a number.
    const Case cases[] = {
        {"missing", std::nullopt, SyncStatus::off},  {"0", PlistValue(0), SyncStatus::off},
        {"1", PlistValue(1), SyncStatus::off},       {"2", PlistValue(2), SyncStatus::on},
        {"3", PlistValue(3), SyncStatus::turningOn}, {"4", PlistValue(4), SyncStatus::turningOff},
        {"5", PlistValue(5), SyncStatus::off},       {"text", PlistValue("2"), SyncStatus::off},
    };
    for (const auto& testCase : cases) {
        AppStateData data;
        // The "missing" row leaves the key unset.
        if (testCase.stored) {
            data.cloud.set("status", *testCase.stored);
        }
        EXPECT_EQ(cloud_state::status(data), testCase.status) << testCase.name;
    }
}

TEST(CloudStateTest, TokensAreKeptAsDataAndAnAbsentOneLosesItsKey)
{
    AppStateData data;
    // The first token of SyncTokens is stored under "database" as PlistData holding its bytes, so
    // token {1, 2} becomes PlistData{1, 2}.
    const SyncTokens both{ServerChangeToken{{1, 2}}, ServerChangeToken{{3}}};
    cloud_state::setTokens(data, both);
    EXPECT_EQ(cloud_state::tokens(data), both);
    EXPECT_EQ(*data.cloud.find("tokens")->get<PlistDictionary>()->find("database"),
              PlistValue(PlistData{1, 2}));

    // Setting a token to nullopt removes its key rather than writing an empty value.
    cloud_state::setTokens(data, SyncTokens{std::nullopt, ServerChangeToken{{3}}});
    const auto* tokens = data.cloud.find("tokens")->get<PlistDictionary>();
    EXPECT_FALSE(tokens->contains("database"));
    EXPECT_EQ(cloud_state::tokens(data), (SyncTokens{std::nullopt, ServerChangeToken{{3}}}));
}

TEST(CloudStateTest, TokensThatCannotBeReadAreAbsent)
{
    // A string, empty data, an integer and a dictionary all count as unreadable for both tokens;
    // empty data reads as no token at all.
    const PlistValue unreadable[] = {PlistValue("AQI="), PlistValue(PlistData{}), PlistValue(7),
                                     PlistValue(PlistDictionary{})};
    for (const auto& value : unreadable) {
        AppStateData data;
        data.cloud.set("tokens", PlistDictionary{{"database", value}, {"dataZone", value}});
        EXPECT_EQ(cloud_state::tokens(data), SyncTokens());
    }
    AppStateData data;
    // A "tokens" value that is not a dictionary reads as two absent tokens, and the setTokens call
    // that follows replaces it, so the next read finds token {9}.
    data.cloud.set("tokens", "not a dictionary");
    EXPECT_EQ(cloud_state::tokens(data), SyncTokens());
    cloud_state::setTokens(data, SyncTokens{ServerChangeToken{{9}}, std::nullopt});
    EXPECT_EQ(cloud_state::tokens(data).databaseToken, ServerChangeToken{{9}});
}

TEST(CloudStateTest, UserSwitchAndTimestamp)
{
    AppStateData data;
    EXPECT_FALSE(cloud_state::userID(data));
    // An empty user ID reads the same as a missing one.
    data.cloud.set("userID", "");
    EXPECT_FALSE(cloud_state::userID(data));
    cloud_state::setUserID(data, "alice");
    EXPECT_EQ(cloud_state::userID(data), "alice");

    // The switch set here is what AppStateData::checkCloudStatus reports.
    cloud_state::setSyncSwitch(data, true);
    EXPECT_TRUE(data.checkCloudStatus());
    cloud_state::setSyncSwitch(data, false);
    EXPECT_FALSE(data.checkCloudStatus());

    // The timestamp is stored as a plist double, fraction included.
    cloud_state::setTimestamp(data, 1700000000.5);
    EXPECT_EQ(*data.cloud.find("timestamp"), PlistValue(1700000000.5));
}

// The whole store waiting to be journalled again: absent in the states of
// earlier versions, 1 while it waits, its key gone once journalled.
TEST(CloudStateTest, AStoreLeftUnjournalledIsKeptUntilJournalled)
{
    AppStateData data;
    EXPECT_FALSE(cloud_state::storeUnjournalled(data));
    cloud_state::setStoreUnjournalled(data, true);
    EXPECT_TRUE(cloud_state::storeUnjournalled(data));
    // True is stored as the integer 1, and false removes the key instead of storing 0.
    EXPECT_EQ(*data.cloud.find("storeUnjournalled"), PlistValue(1));
    cloud_state::setStoreUnjournalled(data, false);
    EXPECT_FALSE(data.cloud.contains("storeUnjournalled"));

    // Only a stored integer 1 reads as waiting: 0, the string "1" and a dictionary all read as
    // false.
    for (const auto& stored : {PlistValue(0), PlistValue("1"), PlistValue(PlistDictionary{})}) {
        data.cloud.set("storeUnjournalled", stored);
        EXPECT_FALSE(cloud_state::storeUnjournalled(data));
    }
}

} // namespace
