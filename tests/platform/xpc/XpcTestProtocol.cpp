/*
 * Builds the interface the test service exports and the connection tests call. TestRecord's encode
 * and decode give it a keyed-archive form, so records can cross the connection as archived
 * objects. testInterface registers TestRecord as a class and adds each operation the header lists,
 * with its argument and reply value types. A reply whose values fall outside these types, or whose
 * object classes these types do not allow, is what the fault operations exercise.
 */
#include "XpcTestProtocol.h"

namespace qmtest {

using platform::xpc::kArrayClass;
using platform::xpc::kFileHandleClass;
using platform::xpc::kStringClass;
using platform::xpc::ValueType;

void TestRecord::encode(platform::KeyedArchiver& archiver) const
{
    archiver.encodeString("name", name);
    archiver.encodeInteger("count", count);
    archiver.encodeDouble("when", when);
}

// decode always returns a record. Any key the unarchiver gives no value for falls back to the
// empty string or 0, so a record with missing fields still decodes.
std::optional<TestRecord> TestRecord::decode(platform::KeyedUnarchiver& unarchiver)
{
    TestRecord record;
    record.name = unarchiver.decodeString("name").value_or("");
    record.count = unarchiver.decodeInteger("count").value_or(0);
    record.when = unarchiver.decodeDouble("when").value_or(0);
    return record;
}

platform::xpc::Interface testInterface()
{
    // echo's object may be a string, an array or a TestRecord. records, by contrast, allows only
    // the array class, so the TestRecords inside it are refused until a test widens the reply
    // classes.
    const auto object = ValueType::objectOf({std::string(kStringClass), std::string(kArrayClass),
                                             std::string(TestRecord::kArchiveClassName)});
    const auto pid = ValueType::integer();
    platform::xpc::Interface interface;
    interface.addClass<TestRecord>();
    interface.addMethod({"echo",
                         {object, ValueType::integer(), ValueType::boolean()},
                         {object, ValueType::integer(), ValueType::boolean()}});
    interface.addMethod(
        {"records", {ValueType::integer()}, {ValueType::objectOf({std::string(kArrayClass)})}});
    interface.addMethod({"readFile",
                         {ValueType::objectOf({std::string(kFileHandleClass)})},
                         {ValueType::integer(), ValueType::objectOf({std::string(kStringClass)})}});
    interface.addMethod(
        {"describe",
         {},
         {pid, ValueType::objectOf({std::string(kArrayClass), std::string(kStringClass)})}});
    interface.addMethod({"replyAndEnd", {}, {pid}});
    // The silent operations and the fault operations declare a reply of just the pid, whether or
    // not the service ever sends it.
    for (const auto* silent : {"endWithoutReply", "crash", "hang"}) {
        interface.addMethod({silent, {}, {pid}});
    }
    interface.addMethod(
        {"replyDisallowedClass", {}, {ValueType::objectOf({std::string(kStringClass)})}});
    // The reply type allows TestRecord, so the malformed record the service sends gets past the
    // class check and fails only when it is decoded.
    interface.addMethod({"replyUnreadableRecord",
                         {},
                         {ValueType::objectOf({std::string(TestRecord::kArchiveClassName)})}});
    for (const auto* fault : {"replyWrongKind", "replyGarbage", "replyOversized", "replyTwice"}) {
        interface.addMethod({fault, {}, {pid}});
    }
    return interface;
}

} // namespace qmtest
