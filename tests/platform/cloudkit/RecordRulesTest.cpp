#include "CloudTestSupport.h"

#include <cmath>
#include <limits>

namespace cloudtest {
namespace {

class RecordRulesTest : public CloudTest {
protected:
    void SetUp() override { createZone(m_aliceA); }

    // The zone's records as they are now, by name.
    std::map<std::string, Record> records()
    {
        std::map<std::string, Record> records;
        for (const auto& page : fetchZone(m_aliceA).pages) {
            for (const auto& change : page.changes) {
                if (const auto* record = std::get_if<Record>(&change)) {
                    records.emplace(record->recordID().recordName, *record);
                }
            }
        }
        return records;
    }
};

QM_CLOUD_CONFORMANCE(RecordRulesTest);

TEST_P(RecordRulesTest, SavesAreCheckedAgainstTheServersChangeTag)
{
    enum class Server { missing, live, deleted };
    enum class Tag { none, current, stale };
    const struct {
        Server server;
        Tag tag;
        std::optional<ErrorCode> code;
    } cases[] = {
        {Server::missing, Tag::none, std::nullopt},
        {Server::missing, Tag::stale, ErrorCode::unknownItem},
        {Server::live, Tag::current, std::nullopt},
        {Server::live, Tag::none, ErrorCode::serverRecordChanged},
        {Server::live, Tag::stale, ErrorCode::serverRecordChanged},
        {Server::deleted, Tag::none, std::nullopt},
        {Server::deleted, Tag::current, ErrorCode::unknownItem},
    };
    int index = 0;
    for (const auto& c : cases) {
        const auto name = "p" + std::to_string(index++);
        auto record = profileRecord(name);
        std::optional<std::string> currentTag;
        if (c.server != Server::missing) {
            const auto first = save(m_aliceA, record);
            const auto second = save(m_aliceA, [&] {
                auto again = first;
                again.setObject("atAds", std::int64_t{2});
                return again;
            }());
            currentTag = second.recordChangeTag();
            ASSERT_NE(first.recordChangeTag(), currentTag);
        }
        if (c.server == Server::deleted) {
            ASSERT_FALSE(m_server.modifyRecords(m_aliceA, {}, {record.recordID()}).error);
        }
        record.setRecordChangeTag(c.tag == Tag::none      ? std::nullopt
                                  : c.tag == Tag::current ? currentTag
                                                          : std::optional<std::string>("1"));

        const auto result = m_server.modifyRecords(m_aliceB, {record}, {});
        ASSERT_EQ(result.saves.size(), 1U) << name;
        const auto& outcome = result.saves.front().record;
        if (!c.code) {
            EXPECT_FALSE(result.error) << name;
            ASSERT_TRUE(outcome) << name << ": " << outcome.error().description();
            EXPECT_TRUE(outcome->recordChangeTag()) << name;
            EXPECT_NE(outcome->recordChangeTag(), currentTag) << name;
            continue;
        }
        ASSERT_TRUE(result.error) << name;
        EXPECT_EQ(result.error->code, ErrorCode::partialFailure) << name;
        ASSERT_FALSE(outcome) << name;
        EXPECT_EQ(outcome.error().code, *c.code) << name;
        const auto* partial = result.error->partialErrorForItem(record.recordID());
        ASSERT_NE(partial, nullptr) << name;
        EXPECT_EQ(partial->code, *c.code) << name;
        if (*c.code == ErrorCode::serverRecordChanged) {
            ASSERT_TRUE(partial->serverRecord) << name;
            EXPECT_EQ(partial->serverRecord->recordChangeTag(), currentTag) << name;
            EXPECT_EQ(partial->serverRecord->integerForKey("atAds"), 2) << name;
        } else {
            EXPECT_FALSE(partial->serverRecord) << name;
        }
    }
}

TEST_P(RecordRulesTest, ASaveReplacesTheKeySetAndNoneClearsAValue)
{
    auto record = profileRecord("p1");
    record.setObject("selector", std::string("#ad"));
    auto saved = save(m_aliceA, record);
    EXPECT_EQ(saved.stringForKey("selector"), "#ad");

    saved.setObject("selector", platform::CKNone{});
    saved.setObject("name", std::string("Renamed"));
    saved.setObject("extra", std::int64_t{7});
    const auto resaved = save(m_aliceA, saved);
    EXPECT_EQ(resaved.objectForKey("selector"), nullptr);

    Record narrowed("Profiles", record.recordID());
    narrowed.setRecordChangeTag(resaved.recordChangeTag());
    narrowed.setObject("name", std::string("Only"));
    save(m_aliceA, narrowed);

    const auto stored = records().at("p1");
    EXPECT_EQ(stored.stringForKey("name"), "Only");
    EXPECT_EQ(stored.fields().size(), 1U);
}

TEST_P(RecordRulesTest, ValuesKeepTheirKinds)
{
    auto record = profileRecord("p1");
    record.setObject("int", std::int64_t{1});
    record.setObject("double", 1.0);
    record.setObject("big", std::numeric_limits<std::int64_t>::min());
    record.setObject("date", 1617189999.123456789);
    record.setObject("text", std::string("Blocker \xd8\xa7\xd9\x84"));
    record.setObject("empty", std::string());
    record.setObject("reference", Reference{RecordID{"p0", kZone}});
    record.setObject("bytes", std::vector<std::uint8_t>{0, 255, 16});
    save(m_aliceA, record);

    const auto stored = records().at("p1");
    for (const auto& [key, value] : record.fields()) {
        const auto* storedValue = stored.objectForKey(key);
        ASSERT_NE(storedValue, nullptr) << key;
        EXPECT_EQ(*storedValue, value) << key;
    }
    EXPECT_EQ(stored.recordType(), "Profiles");
}

TEST_P(RecordRulesTest, AnItemErrorAppliesNothingOfTheBatch)
{
    const auto existing = save(m_aliceA, profileRecord("old"));
    auto unknown = profileRecord("unknown");
    unknown.setRecordChangeTag("3");
    const auto result =
        m_server.modifyRecords(m_aliceA, {profileRecord("new"), unknown}, {existing.recordID()});

    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ErrorCode::partialFailure);
    const struct {
        const char* name;
        ErrorCode code;
    } items[] = {{"new", ErrorCode::batchRequestFailed},
                 {"unknown", ErrorCode::unknownItem},
                 {"old", ErrorCode::batchRequestFailed}};
    for (const auto& item : items) {
        const auto* partial = result.error->partialErrorForItem(RecordID{item.name, kZone});
        ASSERT_NE(partial, nullptr) << item.name;
        EXPECT_EQ(partial->code, item.code) << item.name;
    }
    ASSERT_EQ(result.deletes.size(), 1U);
    EXPECT_EQ(result.deletes.front().error->code, ErrorCode::batchRequestFailed);
    const auto stored = records();
    EXPECT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.at("old").recordChangeTag(), existing.recordChangeTag());
}

// A deletion of a record the zone never held is heard of too, without a
// type: the deleting device may have known it from a zone made again since.
TEST_P(RecordRulesTest, DeletesAreNotTagCheckedAndAMissingRecordDeletesFine)
{
    const auto saved = save(m_aliceA, profileRecord("p1"));
    save(m_aliceB, [&] {
        auto changed = saved;
        changed.setObject("atAds", std::int64_t{0});
        return changed;
    }());
    const auto result =
        m_server.modifyRecords(m_aliceA, {}, {saved.recordID(), RecordID{"never", kZone}});
    EXPECT_FALSE(result.error);
    ASSERT_EQ(result.deletes.size(), 2U);
    EXPECT_FALSE(result.deletes[0].error);
    EXPECT_FALSE(result.deletes[1].error);
    EXPECT_TRUE(records().empty());
    const auto changes = fetchZone(m_aliceA);
    EXPECT_EQ(changeNames(changes), (std::vector<std::string>{"-p1", "-never"}));
    EXPECT_EQ(std::get<RecordDeletion>(changes.pages.at(0).changes.at(0)).recordType, "Profiles");
    EXPECT_EQ(std::get<RecordDeletion>(changes.pages.at(0).changes.at(1)).recordType, "");

    // Deleted again, it stays as it is: nothing changes.
    EXPECT_FALSE(m_server.modifyRecords(m_aliceA, {}, {RecordID{"never", kZone}}).error);
    EXPECT_EQ(changeNames(fetchZone(m_aliceA, changes.finalToken)), std::vector<std::string>());
}

TEST_P(RecordRulesTest, RequestsOverTheLimitsFail)
{
    Limits limits;
    limits.maxItemsPerRequest = 3;
    limits.maxRequestBytes = 600;
    limits.maxRecordBytes = 300;
    limits.defaultQuotaBytes = 1000;
    ASSERT_FALSE(m_server.setLimits(limits));
    ASSERT_EQ(m_server.limits().value(), limits);

    // About 240 bytes, or 340 with the larger padding.
    const auto sized = [](const std::string& name, std::size_t padding = 150) {
        auto record = profileRecord(name);
        record.setObject("padding", std::string(padding, 'x'));
        return record;
    };
    // Operation-level: too many items, too many bytes in the request.
    const auto fourItems = m_server.modifyRecords(
        m_aliceA, {profileRecord("a"), profileRecord("b"), profileRecord("c")},
        {RecordID{"d", kZone}});
    ASSERT_TRUE(fourItems.error);
    EXPECT_EQ(fourItems.error->code, ErrorCode::limitExceeded);
    EXPECT_TRUE(fourItems.saves.empty());
    const auto bigRequest =
        m_server.modifyRecords(m_aliceA, {sized("a"), sized("b"), sized("c")}, {});
    ASSERT_TRUE(bigRequest.error);
    EXPECT_EQ(bigRequest.error->code, ErrorCode::limitExceeded);
    EXPECT_TRUE(bigRequest.error->partialErrorsByItemID.empty());

    // Item-level: one record too big.
    const auto bigRecord = m_server.modifyRecords(m_aliceA, {sized("a"), sized("b", 250)}, {});
    ASSERT_TRUE(bigRecord.error);
    EXPECT_EQ(bigRecord.error->code, ErrorCode::partialFailure);
    EXPECT_EQ(bigRecord.error->partialErrorForItem({"b", kZone})->code, ErrorCode::limitExceeded);
    EXPECT_EQ(bigRecord.error->partialErrorForItem({"a", kZone})->code,
              ErrorCode::batchRequestFailed);

    // The quota: growth beyond it fails, deleting is always allowed.
    save(m_aliceA, std::vector<Record>{sized("a"), sized("b")});
    save(m_aliceA, std::vector<Record>{sized("c"), sized("d")});
    const auto overQuota = m_server.modifyRecords(m_aliceA, {sized("e")}, {});
    ASSERT_TRUE(overQuota.error);
    EXPECT_EQ(overQuota.error->code, ErrorCode::quotaExceeded);
    EXPECT_FALSE(m_server.modifyRecords(m_aliceA, {}, {RecordID{"a", kZone}}).error);
    EXPECT_FALSE(m_server.modifyRecords(m_aliceA, {sized("e")}, {}).error);

    // The user's own quota.
    EXPECT_TRUE(m_server.modifyRecords(m_aliceA, {sized("f")}, {}).error);
    ASSERT_FALSE(m_server.setQuota(m_aliceA.scope, 100000));
    EXPECT_FALSE(m_server.modifyRecords(m_aliceA, {sized("f")}, {}).error);
}

TEST_P(RecordRulesTest, RecordsThatCannotBeStoredAreRefused)
{
    const auto withValue = [](const std::string& name, platform::CKRecordValue value) {
        auto record = profileRecord(name);
        record.setObject("value", std::move(value));
        return record;
    };
    const struct {
        const char* what;
        Record record;
    } items[] = {
        {"no type", Record("", RecordID{"a", kZone})},
        {"not a number", withValue("b", std::nan(""))},
        {"infinite", withValue("c", std::numeric_limits<double>::infinity())},
        {"not UTF-8", withValue("d", std::string("\xff\xfe"))},
        {"no name", Record("Profiles", RecordID{"", kZone})},
    };
    for (const auto& item : items) {
        const auto result = m_server.modifyRecords(m_aliceA, {item.record}, {});
        ASSERT_TRUE(result.error) << item.what;
        ASSERT_EQ(result.saves.size(), 1U) << item.what;
        EXPECT_EQ(result.saves.front().record.error().code, ErrorCode::invalidArguments)
            << item.what;
    }
    const auto twice =
        m_server.modifyRecords(m_aliceA, {profileRecord("p")}, {RecordID{"p", kZone}});
    ASSERT_TRUE(twice.error);
    EXPECT_EQ(twice.error->code, ErrorCode::invalidArguments);
    EXPECT_TRUE(records().empty());
}

TEST_P(RecordRulesTest, UsersAndContainersKeepTheirOwnRecords)
{
    createZone(m_bob);
    const Caller otherContainer{{"iCloud.com.example.Other", "alice"}, "device-a"};
    createZone(otherContainer);
    save(m_aliceA, profileRecord("shared-name"));
    auto bobs = profileRecord("shared-name");
    bobs.setObject("name", std::string("Bob's"));
    save(m_bob, bobs);

    EXPECT_EQ(records().at("shared-name").stringForKey("name"), "Profile shared-name");
    EXPECT_EQ(changeNames(fetchZone(m_bob)), (std::vector<std::string>{"shared-name"}));
    EXPECT_TRUE(changeNames(fetchZone(otherContainer)).empty());
}

} // namespace
} // namespace cloudtest
