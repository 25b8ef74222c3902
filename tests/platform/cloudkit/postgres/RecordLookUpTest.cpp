/*
 * Checks that a batched record look-up answers each asked key in the same position as it was
 * asked, with nullopt for keys not stored, and with repeated and reversed keys. SetUp stores
 * kStored in alice's scope and also gives bob one record under kStored[1]'s key with other fields,
 * so an answer taken from the wrong scope would fail the equality check. PrintTo lets gtest show
 * StoredRecord values in failure messages.
 */
#include "platform/cloudkit/postgres/PostgresBackend.h"
#include "support/PgTestCluster.h"

#include <ostream>

#include <gtest/gtest.h>

namespace platform::ck {

void PrintTo(const StoredRecord& record, std::ostream* out)
{
    *out << record.recordID.zoneName << "/" << record.recordID.recordName << " "
         << record.recordType << " \"" << record.fields << "\" size " << record.size << " change "
         << record.changeNumber << (record.deleted ? " deleted" : "");
}

} // namespace platform::ck

namespace {

using namespace platform::ck;

const Scope kAlice{"c", "alice"};
const Scope kBob{"c", "bob"};

StoredRecord stored(const char* zone, const char* name, std::int64_t changeNumber)
{
    // The fields text differs for each zone and name, so an equal record shows which stored key
    // answered.
    return StoredRecord{
        RecordID{name, zone}, "T",  std::string("fields of ") + zone + "/" + name, 2,
        changeNumber,         false};
}

// Alice's records; bob has one under the same key as hers.
const StoredRecord kStored[] = {
    stored("a", "r1", 1),
    stored("a", "r2", 2),
    stored("a", "r3", 3),
    // The same name in another zone.
    stored("b", "r1", 4),
};

class RecordLookUpTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_database = qmtest::openTestDatabase();
        if (!m_database) {
            return;
        }
        m_backend =
            std::make_unique<PostgresBackend>(m_database->adminUrl(), ServerAccess::administration);
        const auto put = m_backend->transact([](BackendTransaction& tx) {
            tx.putRecords(kAlice, {std::begin(kStored), std::end(kStored)});
            auto bobs = kStored[1];
            bobs.fields = "bob's fields";
            tx.putRecord(kBob, bobs);
        });
        // transact yields an optional error, empty on success.
        ASSERT_FALSE(put) << put->message;
    }

    std::unique_ptr<qmtest::PgTestDatabase> m_database;
    // Closed before its database is dropped.
    std::unique_ptr<PostgresBackend> m_backend;
};

TEST_F(RecordLookUpTest, EachAskedKeyIsAnsweredInItsOwnPlace)
{
    // Marks a place that must hold nullopt; it cannot be mistaken for an index into kStored.
    constexpr int kMissing = -1;
    const RecordID missing{"r9", "a"};
    const struct {
        const char* name;
        std::vector<RecordID> asked;
        // Index in kStored of each answer, kMissing for none.
        std::vector<int> answered;
    } cases[] = {
        {"one key", {kStored[0].recordID}, {0}},
        {"reversed with a gap",
         {kStored[3].recordID, kStored[2].recordID, missing, kStored[1].recordID,
          kStored[0].recordID},
         {3, 2, kMissing, 1, 0}},
        {"asked twice", {kStored[1].recordID, kStored[1].recordID}, {1, 1}},
        {"missing only", {missing, missing}, {kMissing, kMissing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<StoredRecord>> found;
        const auto read = m_backend->transact(
            [&](BackendTransaction& tx) { found = tx.records(kAlice, c.asked); });
        ASSERT_FALSE(read) << read->message;
        ASSERT_EQ(found.size(), c.asked.size());
        for (std::size_t place = 0; place < found.size(); ++place) {
            // For example, in "reversed with a gap" place 2 asked for r9 in zone a, which was
            // never stored, so answered[2] is kMissing and found[2] must be nullopt.
            const int index = c.answered[place];
            if (index == kMissing) {
                EXPECT_EQ(found[place], std::nullopt) << place;
            } else {
                EXPECT_EQ(found[place], kStored[static_cast<std::size_t>(index)]) << place;
            }
        }
    }
}

} // namespace
