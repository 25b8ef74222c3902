/*
 * Tests encodeMessage and decodeMessage on their own: the exact byte layout of a reply, round
 * trips of every value kind, how file handles map to descriptor positions, and the refusal of
 * values that cannot be carried and of bytes that are not exactly one well-formed message. An
 * encoding exposes bytes(), descriptors(), its values and its object inserts, and the tests
 * inspect each of these. decodeMessage takes the bytes together with the descriptors received with
 * them, and takes those the message names.
 */
#include "platform/xpc/Message.h"

#include "XpcTestProtocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::FileDescriptor;
using platform::PlistValue;
using platform::xpc::decodeMessage;
using platform::xpc::encodeMessage;
using platform::xpc::FileHandle;
using platform::xpc::Message;
using platform::xpc::Object;
using platform::xpc::Value;
using Bytes = std::vector<std::uint8_t>;

FileDescriptor openDevNull()
{
    return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// Records a failure when encoding fails and returns empty bytes, so the comparison that follows
// fails as well.
Bytes encoded(const Message& message)
{
    const auto bytes = encodeMessage(message);
    EXPECT_TRUE(bytes);
    return bytes ? bytes->bytes() : Bytes{};
}

// Decodes with no received descriptors, so any file handle in the bytes cannot be matched.
std::optional<Message> decoded(const Bytes& bytes)
{
    std::vector<FileDescriptor> none;
    return decodeMessage(bytes, none);
}

// Wraps "leaf" in depth one-element arrays; for example, depth 2 gives [["leaf"]]. It is used both
// at the nesting limit and one level past it.
Value nested(std::size_t depth)
{
    Value value("leaf");
    for (std::size_t level = 0; level < depth; ++level) {
        value = Value(Value::Array{value});
    }
    return value;
}

TEST(MessageTest, LayoutOfAReply)
{
    const Message reply{
        Message::Kind::reply, 258, {}, {Value(), Value(true), Value(-2), Value("é")}};
    // 258 is 2 + 2 × 128: the low seven bits, 2, are written with the high bit set as 0x82,
    // followed by 2. "é" is its two UTF-8 bytes.
    const Bytes expected = {2,                       // reply
                            0x82, 0x02,              // identifier 258
                            4,                       // four values:
                            0,                       // nil
                            2,                       // true
                            3,    3,                 // -2
                            4,    2,    0xc3, 0xa9}; // "é"
    EXPECT_EQ(encoded(reply), expected);
}

// An object's fields go into the frame from the value itself: the message
// does not copy them, and its bytes are the same.
TEST(MessageTest, ObjectFieldsAreSentFromTheValues)
{
    std::vector<std::shared_ptr<qmtest::TestRecord>> records;
    for (std::int64_t count = 0; count < 3; ++count) {
        records.push_back(std::make_shared<qmtest::TestRecord>(qmtest::TestRecord{"r", count, 0}));
    }
    auto encoding = encodeMessage(Message{
        Message::Kind::reply, 7, {}, {Value(1), Value::archivedArray(records), Value("x")}});
    ASSERT_TRUE(encoding);
    const auto* array = encoding->values.at(1).get<Value::Array>();
    ASSERT_TRUE(array);
    // There is one insert for each of the three archived records.
    ASSERT_EQ(encoding->inserts.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        // Equal data pointers show that each insert refers to the object's own field storage
        // rather than a copy of it.
        EXPECT_EQ(encoding->inserts[index].fields.data(),
                  array->at(index).get<Object>()->wireFields().data());
    }
    const auto back = decoded(encoding->bytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values, encoding->values);
    EXPECT_EQ(back->values.at(1).get<Value::Array>()->at(2).unarchived<qmtest::TestRecord>(),
              (qmtest::TestRecord{"r", 2, 0}));
}

TEST(MessageTest, EveryKindOfValueRoundTrips)
{
    const qmtest::TestRecord record{"record", -7, 1.25};
    // Covers the largest identifier, the smallest int64, the empty string, an empty array, raw
    // plist fields of each kind, and nesting exactly at the limit.
    const Message request{
        Message::Kind::request,
        0xffffffffffffffff,
        "operation",
        {Value(), Value(false), Value(std::numeric_limits<std::int64_t>::min()), Value(""),
         Value(Value::Array{Value("a"), Value(Value::Array{}), Value(Object::archived(record))}),
         Value(Object::fromFields(
             "Fields",
             platform::PlistDictionary{
                 {"data", PlistValue(platform::PlistData{0, 1})},
                 {"list", PlistValue(platform::PlistArray{1, "x", 2.5, -1})},
                 {"map", PlistValue(platform::PlistDictionary{{"k", true}})},
                 {"deep", PlistValue(platform::PlistArray{platform::PlistArray{}})}})),
         nested(platform::xpc::kMaxNesting)}};
    const auto bytes = encoded(request);
    const auto back = decoded(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, Message::Kind::request);
    EXPECT_EQ(back->identifier, request.identifier);
    EXPECT_EQ(back->selector, "operation");
    EXPECT_EQ(back->values, request.values);
    EXPECT_EQ(back->values[4].get<Value::Array>()->at(2).unarchived<qmtest::TestRecord>(), record);
    // Encoding the decoded message again gives the same bytes, so encoding these values has a
    // single form.
    EXPECT_EQ(encoded(*back), bytes);
}

TEST(MessageTest, FileHandlesTakeTheDescriptorsTheyName)
{
    const FileHandle first(openDevNull());
    const FileHandle second(openDevNull());
    // second appears twice, and descriptors() has one entry per occurrence, in value order, with
    // repeats kept.
    const auto bytes = encodeMessage(
        {Message::Kind::request, 1, "files", {Value(second), Value(first), Value(second)}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->descriptors(),
              (std::vector<int>{second.descriptor(), first.descriptor(), second.descriptor()}));

    // As received: the message names indices 0 to 2 of four descriptors.
    std::vector<FileDescriptor> received;
    // Four descriptors arrive but the message names only positions 0 to 2.
    for (int index = 0; index < 4; ++index) {
        received.push_back(openDevNull());
    }
    const int unnamed = received[3].get();
    const auto message = decodeMessage(bytes->bytes(), received);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->values[0].get<FileHandle>()->descriptor() >= 0, true);
    // A descriptor the message names is moved out of the received list.
    EXPECT_FALSE(received[0].valid());
    EXPECT_EQ(received[3].get(), unnamed) << "left for the caller to close";

    // One descriptor more than kMaxDescriptors, even if they are all the same file, is refused.
    const auto tooMany = std::vector<Value>(platform::xpc::kMaxDescriptors + 1, Value(first));
    EXPECT_FALSE(encodeMessage({Message::Kind::request, 1, "files", tooMany}));
}

TEST(MessageTest, WhatCannotBeCarriedIsNotEncoded)
{
    // Each case alone, as the single value of a reply, must fail to encode.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"string not UTF-8", Value("\xff")},
        {"key not UTF-8", Value(Object::fromFields("C", platform::PlistDictionary{{"\xff", 1}}))},
        {"null field",
         Value(Object::fromFields("C", platform::PlistDictionary{{"null", PlistValue()}}))},
        {"reserved key", Value(Object::fromFields("C", platform::PlistDictionary{{"$other", 1}}))},
        {"no class", Value(Object::fromFields("", platform::PlistDictionary{{"k", 1}}))},
        {"too deep", nested(platform::xpc::kMaxNesting + 1)},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_FALSE(encodeMessage({Message::Kind::reply, 1, {}, {value}})) << name;
    }
    // A selector that is not UTF-8 is refused as well.
    EXPECT_FALSE(encodeMessage({Message::Kind::request, 1, "\xff", {}}));
}

TEST(MessageTest, AnythingButExactlyOneMessageIsRefused)
{
    const auto valid = encoded(
        {Message::Kind::request,
         7,
         "op",
         {Value(Value::Array{Value(1)}), Value(Object::archived(qmtest::TestRecord{"n", 1, 2}))}});
    // Every proper prefix of a valid message, the empty one included, must be refused.
    for (std::size_t size = 0; size < valid.size(); ++size) {
        EXPECT_FALSE(decoded(Bytes(valid.begin(), valid.begin() + static_cast<long>(size))))
            << "cut at " << size;
    }
    auto trailing = valid;
    trailing.push_back(0);

    const Bytes header = {2, 1, 1}; // reply 1, one value:
    const auto reply = [&](Bytes value) {
        Bytes bytes = header;
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    };
    // Each case changes one thing in an otherwise well-formed reply; "file handle not received"
    // fails only because no descriptors are passed to decode.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"trailing byte", trailing},
        {"unknown kind", Bytes{3, 1, 0}},
        {"unknown tag", reply({12})},
        {"field tag as a value", reply({8, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"string not UTF-8", reply({4, 1, 0xff})},
        {"count beyond the bytes", reply({5, 0x80, 0x02})},
        {"number not in its shortest form", reply({3, 0x80, 0x00})},
        {"number of eleven bytes",
         reply({3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})},
        {"file handle not received", reply({7, 0})},
        {"object without class", reply({6, 0, 0})},
        {"reserved key", reply({6, 1, 'C', 1, 2, '$', 'k', 1})},
        {"key twice", reply({6, 1, 'C', 2, 1, 'k', 1, 1, 'k', 2})},
        {"nil as a field", reply({6, 1, 'C', 1, 1, 'k', 0})},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(decoded(bytes)) << name;
    }

    // The loop runs kMaxNesting + 1 times, which is one level deeper than the nesting that
    // round-tripped above.
    Bytes deep = header;
    for (std::size_t level = 0; level <= platform::xpc::kMaxNesting; ++level) {
        deep.insert(deep.end(), {5, 1});
    }
    deep.push_back(0);
    EXPECT_FALSE(decoded(deep)) << "nested too deep";
}

} // namespace
