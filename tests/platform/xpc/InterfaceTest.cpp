/*
 * Checks that Interface::conforms reads each archived object in a reply once, and shows when
 * Value::takeUnarchivedArray reuses those reads and when it reads the archive again. The record
 * type counts calls to its decode in a static counter, and the fixture resets that counter before
 * each test so every count is per test.
 */
#include "platform/xpc/Interface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::xpc::Interface;
using platform::xpc::Object;
using platform::xpc::Value;
using platform::xpc::ValueType;

// A record that counts how often an archive of it is read.
struct CountedRecord {
    static constexpr std::string_view kArchiveClassName = "CountedRecord";
    // Shared by every test in the process; SetUp zeroes it and two tests also zero it mid-test.
    static inline int reads = 0;

    std::int64_t number = 0;

    void encode(platform::KeyedArchiver& archiver) const
    {
        archiver.encodeInteger("number", number);
    }
    // Counts every attempt, including ones that fail; an archive without "number" yields nullopt.
    static std::optional<CountedRecord> decode(platform::KeyedUnarchiver& unarchiver)
    {
        ++reads;
        const auto number = unarchiver.decodeInteger("number");
        return number ? std::optional(CountedRecord{*number}) : std::nullopt;
    }
};

// One reply value: an array of counted records.
const std::vector<ValueType> kReply = {ValueType::objectOf(
    {std::string(platform::xpc::kArrayClass), std::string(CountedRecord::kArchiveClassName)})};

// An interface that knows only CountedRecord as an archived class.
Interface recordInterface()
{
    Interface interface;
    interface.addClass<CountedRecord>();
    return interface;
}

// Builds one reply value, an archived array of records numbered 0 to count-1; for example, 3 gives
// records 0, 1 and 2.
std::vector<Value> recordsReply(std::int64_t count)
{
    std::vector<std::shared_ptr<CountedRecord>> records;
    for (std::int64_t number = 0; number < count; ++number) {
        records.push_back(std::make_shared<CountedRecord>(CountedRecord{number}));
    }
    std::vector<Value> values;
    values.push_back(Value::archivedArray(std::move(records)));
    return values;
}

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { CountedRecord::reads = 0; }
};

TEST_F(InterfaceTest, TheCheckReadsEachObjectOnceAndTheReceiverTakesWhatItRead)
{
    auto values = recordsReply(3);
    // The check decodes each of the three records once.
    ASSERT_TRUE(recordInterface().conforms(values, kReply));
    EXPECT_EQ(CountedRecord::reads, 3);

    // The take hands over the records the check already read, so the count stays at 3.
    const auto taken = values[0].takeUnarchivedArray<CountedRecord>();
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->size(), 3u);
    EXPECT_EQ(taken->at(2)->number, 2);
    EXPECT_EQ(CountedRecord::reads, 3);
}

// What is taken is gone from the value, and a copy keeps nothing read: both
// read the archive again.
TEST_F(InterfaceTest, TakenObjectsAndCopiesReadTheArchiveAgain)
{
    auto values = recordsReply(2);
    ASSERT_TRUE(recordInterface().conforms(values, kReply));
    // The copy is made after the check, and it compares equal to the original.
    auto copy = values[0];
    EXPECT_EQ(copy, values[0]);
    // Zeroed so that the counts below measure only the takes.
    CountedRecord::reads = 0;

    // The first take uses what the check read and costs no reads.
    ASSERT_TRUE(values[0].takeUnarchivedArray<CountedRecord>());
    EXPECT_EQ(CountedRecord::reads, 0);
    // What was taken is gone, so a second take decodes both records again: 2 reads.
    const auto again = values[0].takeUnarchivedArray<CountedRecord>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at(1)->number, 1);
    EXPECT_EQ(CountedRecord::reads, 2);
    // The copy kept nothing that was read, so it decodes both records again too: 4 reads in total.
    const auto copied = copy.takeUnarchivedArray<CountedRecord>();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->at(1)->number, 1);
    EXPECT_EQ(CountedRecord::reads, 4);
}

TEST_F(InterfaceTest, AnUnreadableObjectFailsTheCheckAndTheTake)
{
    // Fields with "other" in place of "number", so decode returns nullopt for this element.
    platform::PlistDictionary fields;
    fields.set("other", std::int64_t{1});
    std::vector<Value> values;
    values.push_back(Value(Value::Array{
        Value(Object::archived(CountedRecord{1})),
        Value(Object::fromFields(std::string(CountedRecord::kArchiveClassName), fields))}));

    // One unreadable element out of two is enough for both the check and the take to fail.
    EXPECT_FALSE(recordInterface().conforms(values, kReply));
    EXPECT_FALSE(values[0].takeUnarchivedArray<CountedRecord>());
}

} // namespace
