/*
 * Tests the distributed notification codec: encoding then decoding each shared sample gives back
 * an equal notification, an exact byte layout is pinned, and both directions refuse malformed
 * input. The helpers build datagrams by hand from a magic string, a version byte and
 * length-prefixed fields, so the decoder can be fed frames the encoder would never produce.
 */
#include "platform/DistributedNotification.h"

#include "support/DistributedNotificationSamples.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::decodeDistributedNotification;
using platform::DistributedNotification;
using platform::encodeDistributedNotification;
using platform::kMaximumDistributedNotificationSize;
using platform::PlistArray;
using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;
using Bytes = std::vector<std::uint8_t>;

// Appends one field as a four-byte length, low byte first, then the raw bytes; a two-byte field
// gets the prefix 2,0,0,0.
void appendField(Bytes& out, const Bytes& field)
{
    const auto size = static_cast<std::uint32_t>(field.size());
    // Shifts 0, 8, 16 and 24 emit the length least significant byte first.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), field.begin(), field.end());
}

Bytes text(std::string_view value)
{
    return Bytes(value.begin(), value.end());
}

// A datagram framed by hand: magic, version and the given fields.
Bytes frame(std::string_view magic, std::uint8_t version, const std::vector<Bytes>& fields)
{
    Bytes out = text(magic);
    out.push_back(version);
    for (const auto& field : fields) {
        appendField(out, field);
    }
    return out;
}

// Serialises a plist value to its binary form so a decoded user info can be a well-formed plist of
// the wrong shape.
Bytes binaryPlist(const PlistValue& value)
{
    return *value.toBinary();
}

TEST(DistributedNotificationTest, RoundTrips)
{
    for (const auto& notification : qm::test::distributedNotificationSamples()) {
        const auto datagram = encodeDistributedNotification(notification);
        ASSERT_TRUE(datagram) << notification.object;
        EXPECT_EQ(decodeDistributedNotification(*datagram), notification);
    }
}

// Name "n" gets prefix 1,0,0,0 and object "ob" gets 2,0,0,0; an empty user info is sent as a
// zero-length field, not as an encoded empty dictionary.
TEST(DistributedNotificationTest, LaysOutTheFrame)
{
    const auto datagram = encodeDistributedNotification({"n", "ob", {}});
    EXPECT_EQ(datagram,
              (Bytes{'Q', 'M', 'D', 'N', 1, 1, 0, 0, 0, 'n', 2, 0, 0, 0, 'o', 'b', 0, 0, 0, 0}));
}

// Rejected in turn: an empty name, an embedded zero byte, a lone UTF-8 lead byte in the object,
// invalid UTF-8 inside the user info, and a payload whose data alone already fills the maximum
// datagram size.
TEST(DistributedNotificationTest, RefusesToEncodeWhatCannotBeSent)
{
    const std::vector<DistributedNotification> cases = {
        {"", "QuillmereExtension", {}},
        {std::string("a\0b", 3), "", {}},
        {"extensionUpdate", "\xC3", {}},
        {"extensionUpdate", "", PlistDictionary{{"bad", std::string("\xFF")}}},
        {"extensionUpdate", "",
         PlistDictionary{{"big", PlistData(kMaximumDistributedNotificationSize, 7)}}},
    };
    for (const auto& notification : cases) {
        EXPECT_FALSE(encodeDistributedNotification(notification)) << notification.name;
    }
}

TEST(DistributedNotificationTest, DecodesOnlyExactFrames)
{
    const Bytes name = text("extensionUpdate");
    const Bytes object = text("QuillmereExtension");
    Bytes trailing = frame("QMDN", 1, {name, object, {}});
    trailing.push_back(0);
    Bytes overlong = frame("QMDN", 1, {name, object});
    // The last field claims three bytes, but trimming the final byte leaves only two, so the
    // length runs past the end.
    appendField(overlong, Bytes(3, 'x'));
    overlong.resize(overlong.size() - 1);
    Bytes oversized = frame("QMDN", 1, {name, object, {}});
    // Zero padding pushes an otherwise valid frame one byte past the maximum.
    oversized.resize(kMaximumDistributedNotificationSize + 1);

    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"magic only", text("QMDN")},
        {"wrong magic", frame("QMDX", 1, {name, object, {}})},
        {"wrong version", frame("QMDN", 2, {name, object, {}})},
        {"missing user info", frame("QMDN", 1, {name, object})},
        {"length beyond the end", overlong},
        {"trailing byte", trailing},
        {"empty name", frame("QMDN", 1, {{}, object, {}})},
        {"zero byte in name", frame("QMDN", 1, {text(std::string_view("a\0b", 3)), object, {}})},
        {"name not UTF-8", frame("QMDN", 1, {Bytes{0xC3, 0x28}, object, {}})},
        {"object not UTF-8", frame("QMDN", 1, {name, Bytes{0xFF}, {}})},
        {"user info not a plist", frame("QMDN", 1, {name, object, text("junk")})},
        {"user info an array", frame("QMDN", 1, {name, object, binaryPlist(PlistArray{1})})},
        {"user info an empty dictionary",
         frame("QMDN", 1, {name, object, binaryPlist(PlistDictionary{})})},
        {"larger than the maximum", oversized},
    };
    for (const auto& [label, datagram] : cases) {
        EXPECT_FALSE(decodeDistributedNotification(datagram)) << label;
    }
}

} // namespace
