/*
 * Table-driven tests of parseBlockedLoadMessage, which reads the page and the blocked URL out of
 * WebKit's content blocker console message. Each MessageCase pairs a message text with the
 * BlockedLoad expected from it, or with none when the text must be refused. PrintTo and the
 * instantiation's name generator both use the case's name, so failures and test names show that
 * name and not the raw struct. The cases cover a "from" inside either address, an empty page or
 * URL, a space in the page, and unrelated or empty text.
 */
#include "browser-host/web-process/BlockedLoadMessage.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using qm::BlockedLoad;
using qm::parseBlockedLoadMessage;

// One row of the table; a null expected means the parser must refuse the text.
struct MessageCase {
    const char* name;
    const char* text;
    std::optional<BlockedLoad> expected;
    friend void PrintTo(const MessageCase& messageCase, std::ostream* out)
    {
        *out << messageCase.name;
    }
};

class BlockedLoadMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(BlockedLoadMessageTest, readsThePageAndTheUrlOfWebKitsContentBlockerMessage)
{
    // The text is streamed on failure so the message that was misread shows beside the two values.
    EXPECT_EQ(parseBlockedLoadMessage(GetParam().text), GetParam().expected) << GetParam().text;
}

// Case names must be valid gtest name characters, since the generator below turns each one into
// the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Messages, BlockedLoadMessageTest,
    testing::Values(
        MessageCase{
            "AnAdImage",
            "Content blocker prevented frame displaying http://first.test/page.html from "
            "loading a resource from http://ad.doubleclick.net/banner.gif",
            BlockedLoad{"http://first.test/page.html", "http://ad.doubleclick.net/banner.gif"}},
        MessageCase{"FromInsideTheAddresses",
                    "Content blocker prevented frame displaying https://a.test/?q=from%20x from "
                    "loading a resource from https://b.test/x?from=1",
                    BlockedLoad{"https://a.test/?q=from%20x", "https://b.test/x?from=1"}},
        MessageCase{"NoPage",
                    "Content blocker prevented frame displaying  from loading a resource from "
                    "http://b.test/",
                    std::nullopt},
        MessageCase{"NoUrl",
                    "Content blocker prevented frame displaying http://a.test/ from loading a "
                    "resource from ",
                    std::nullopt},
        MessageCase{"ASpaceInThePage",
                    "Content blocker prevented frame displaying http://a.test/ extra from loading "
                    "a resource from http://b.test/",
                    std::nullopt},
        MessageCase{"AnotherMessage", "Refused to load http://b.test/ because of a policy",
                    std::nullopt},
        MessageCase{"Nothing", "", std::nullopt}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

} // namespace
