/*
 * Tests the extension reply format: replies round-trip, the byte layout is pinned, and only a
 * single complete reply decodes. The samples include binary attachments, an item without
 * attachments and an empty attachment.
 */
#include "platform/ExtensionWire.h"

#include <gtest/gtest.h>

namespace {

using platform::decodeExtensionReply;
using platform::encodeExtensionReply;
using platform::ExtensionItem;
using platform::ItemProvider;

std::vector<ExtensionItem> sampleItems()
{
    return {
        ExtensionItem{{ItemProvider("[{\"a\":1}]"), ItemProvider(std::string("\0\xff\n", 3))}},
        ExtensionItem{},
        ExtensionItem{{ItemProvider("")}},
    };
}

TEST(ExtensionWireTest, RepliesSurviveTheRoundTrip)
{
    for (const auto& items : {sampleItems(), std::vector<ExtensionItem>{}}) {
        EXPECT_EQ(decodeExtensionReply(encodeExtensionReply(items)), items);
    }
}

TEST(ExtensionWireTest, LayoutIsFixed)
{
    const auto bytes = encodeExtensionReply({ExtensionItem{{ItemProvider("xy")}}});
    // Magic "QMXR", a four-byte big-endian item count of 1, an attachment count of 1, an
    // eight-byte length of 2, then "xy": 4+4+4+8+2 = 22 bytes.
    EXPECT_EQ(bytes, std::string("QMXR\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0\2xy", 22));
}

TEST(ExtensionWireTest, AnythingButOneWholeReplyIsRejected)
{
    const auto whole = encodeExtensionReply(sampleItems());
    // Every strict prefix of a valid reply is refused, down to the empty string.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(decodeExtensionReply(whole.substr(0, length))) << length;
    }
    EXPECT_FALSE(decodeExtensionReply(whole + "x"));
    EXPECT_FALSE(decodeExtensionReply("QMXS" + whole.substr(4)));
    // Output before the magic is not skipped over.
    EXPECT_FALSE(decodeExtensionReply("stray output\n" + whole));
    // An attachment that claims more bytes than there are.
    EXPECT_FALSE(decodeExtensionReply(
        std::string("QMXR\0\0\0\1\0\0\0\1\xff\xff\xff\xff\xff\xff\xff\xff", 20)));
    // More items announced than sent.
    EXPECT_FALSE(decodeExtensionReply(std::string("QMXR\xff\xff\xff\xff", 8)));
}

} // namespace
