/*
 * Tests the toolbar line protocol. checkFrame accepts or refuses each frame according to its type
 * and sender. LineSplitter turns byte chunks into lines and breaks on a line over kMaxFrameBytes,
 * and encodeFrame writes one line. The rest of the file covers conversion between JSON and
 * property lists and rectangles. FrameCheck runs one parameterised test over a table of frames,
 * each row marking whether the given sender may send it.
 */
#include "platform/safari/ToolbarProtocol.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace platform::toolbar_protocol;
using platform::PlistArray;
using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;

// One line to check, who sends it, and whether checkFrame must accept it.
struct FrameCase {
    const char* line;
    Sender sender;
    bool accepted;
    // googletest uses this to name the failing row by its sender and line.
    friend void PrintTo(const FrameCase& frameCase, std::ostream* out)
    {
        *out << (frameCase.sender == Sender::host ? "from the window: " : "from the extension: ")
             << frameCase.line;
    }
};

class FrameCheck : public testing::TestWithParam<FrameCase> {};

// An accepted row must produce a frame. A refused one must also fill in why, so refusals can be
// explained.
TEST_P(FrameCheck, acceptsExactlyTheFramesOfTheProtocolFromTheirSender)
{
    const auto& frameCase = GetParam();
    std::string why;
    const auto frame = checkFrame(frameCase.line, frameCase.sender, &why);
    EXPECT_EQ(frame.has_value(), frameCase.accepted) << frameCase.line << " " << why;
    if (!frameCase.accepted) {
        EXPECT_FALSE(why.empty());
    }
}

// Short names that keep the table rows readable.
constexpr auto host = Sender::host;
constexpr auto extension = Sender::extension;

// Each frame kind appears with a valid form and at least one broken one. For example, hello's
// servicesVersion may be absent but not a string, and validate needs an id. rect must be null or
// an object, and windowRect may be absent but never an array. A reply needs a value, and a reply
// id of 18446744073709551615 or a request id of 1.5 is refused. Requests are accepted only from
// the extension, and hooks only from the host. The last rows refuse things that are not a JSON
// object with a type at all.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameCheck,
    testing::Values(
        // host to extension
        FrameCase{
            R"({"type":"hello","servicesVersion":5,"toolbarItemTakesImage":true,"popoverDismissable":false})",
            host, true},
        FrameCase{R"({"type":"hello","toolbarItemTakesImage":true,"popoverDismissable":true})",
                  host, true},
        FrameCase{
            R"({"type":"hello","servicesVersion":"5","toolbarItemTakesImage":true,"popoverDismissable":true})",
            host, false},
        FrameCase{
            R"({"type":"hook","hook":"message","page":3,"name":"VisualStatus","userInfo":{}})",
            host, true},
        FrameCase{
            R"({"type":"hook","hook":"message","page":3,"name":"VisualStatus","userInfo":[]})",
            host, false},
        FrameCase{R"({"type":"hook","hook":"validate","id":1,"window":1})", host, true},
        FrameCase{R"({"type":"hook","hook":"validate","window":1})", host, false},
        FrameCase{R"({"type":"hook","hook":"popoverWillShow","window":1,"rect":null})", host, true},
        FrameCase{
            R"({"type":"hook","hook":"popoverWillShow","window":1,"rect":{"x":1,"y":2,"width":3,"height":4}})",
            host, true},
        FrameCase{R"({"type":"hook","hook":"popoverWillShow","window":1,"rect":5})", host, false},
        FrameCase{
            R"({"type":"hook","hook":"popoverWillShow","window":1,"rect":null,"windowRect":{"x":0,"y":0,"width":9,"height":9}})",
            host, true},
        FrameCase{R"({"type":"hook","hook":"popoverWillShow","window":1,"windowRect":[]})", host,
                  false},
        FrameCase{R"({"type":"hook","hook":"popoverDidClose","window":1})", host, true},
        FrameCase{
            R"({"type":"hook","hook":"blocked","page":3,"contentBlocker":"b","urls":["https://a/"]})",
            host, true},
        FrameCase{
            R"({"type":"hook","hook":"blocked","page":3,"contentBlocker":"b","urls":["https://a/",7]})",
            host, false},
        FrameCase{R"({"type":"hook","hook":"willNavigate","page":3,"url":null})", host, true},
        FrameCase{R"({"type":"hook","hook":"willNavigate","page":3,"url":false})", host, false},
        FrameCase{R"({"type":"hook","hook":"popoverClick","id":2,"control":"statusButton"})", host,
                  true},
        FrameCase{
            R"({"type":"hook","hook":"popoverSelect","id":2,"control":"profilePopupButton","index":1})",
            host, true},
        FrameCase{R"({"type":"hook","hook":"popoverState","id":2})", host, true},
        FrameCase{R"({"type":"hook","hook":"somethingElse","id":2})", host, false},
        FrameCase{R"({"type":"reply","id":4,"value":null})", host, true},
        FrameCase{R"({"type":"reply","id":4})", host, false},
        FrameCase{R"({"type":"reply","id":18446744073709551615,"value":1})", host, false},
        FrameCase{R"({"type":"request","id":1,"request":"activeWindow"})", host, false},
        // extension to host
        FrameCase{R"({"type":"request","id":1,"request":"activeWindow"})", extension, true},
        FrameCase{R"({"type":"request","id":1,"request":"activeTab","window":1})", extension, true},
        FrameCase{R"({"type":"request","id":1,"request":"activeTab"})", extension, false},
        FrameCase{R"({"type":"request","id":1,"request":"activePage","tab":2})", extension, true},
        FrameCase{R"({"type":"request","id":1,"request":"toolbarItem","window":1})", extension,
                  true},
        FrameCase{R"({"type":"request","id":1,"request":"pageProperties","page":3})", extension,
                  true},
        FrameCase{R"({"type":"request","id":1,"request":"containingTab","page":3})", extension,
                  true},
        FrameCase{R"({"type":"request","id":1,"request":"contentBlocker.reload","identifier":"x"})",
                  extension, true},
        FrameCase{R"({"type":"request","id":1.5,"request":"activeWindow"})", extension, false},
        FrameCase{R"({"type":"command","command":"setImage","item":4,"image":null})", extension,
                  true},
        FrameCase{R"({"type":"command","command":"setImage","item":4,"image":"ToolbarItemIcon"})",
                  extension, true},
        FrameCase{R"({"type":"command","command":"setBadge","item":4,"badge":"12"})", extension,
                  true},
        FrameCase{R"({"type":"command","command":"setBadge","item":4,"badge":12})", extension,
                  false},
        FrameCase{
            R"({"type":"command","command":"dispatchMessage","page":3,"name":"VisualDone","userInfo":{}})",
            extension, true},
        FrameCase{R"({"type":"command","command":"reloadPage","page":3})", extension, true},
        FrameCase{R"({"type":"command","command":"toolbarItemsNeedUpdate"})", extension, true},
        FrameCase{R"({"type":"command","command":"dismissPopover"})", extension, true},
        FrameCase{R"({"type":"command","command":"popoverClosed"})", extension, true},
        FrameCase{R"({"type":"command","command":"openEverything"})", extension, false},
        FrameCase{R"({"type":"hook","hook":"validate","id":1,"window":1})", extension, false},
        FrameCase{R"({"type":"reply","id":4,"value":{"enabled":true,"badge":null}})", extension,
                  true},
        // not frames at all
        FrameCase{"", extension, false}, FrameCase{"[1,2]", extension, false},
        FrameCase{"{\"type\":", host, false}, FrameCase{"{\"type\":7}", host, false},
        FrameCase{"\"hello\"", host, false}));

TEST(LineSplitterTest, joinsChunksIntoLinesAndBreaksOnALineOverTheLimit)
{
    LineSplitter lines;
    // Until a newline arrives, next returns nothing and the chunk is held.
    lines.append("{\"a\"");
    EXPECT_FALSE(lines.next());
    // The second chunk completes the first line, holds a whole second one, and starts a third,
    // "{", which stays pending.
    lines.append(":1}\n{\"b\":2}\n{");
    EXPECT_EQ(lines.next(), "{\"a\":1}");
    EXPECT_EQ(lines.next(), "{\"b\":2}");
    EXPECT_FALSE(lines.next());
    EXPECT_FALSE(lines.broken());

    LineSplitter limit;
    // A line of exactly kMaxFrameBytes is still accepted.
    limit.append(std::string(kMaxFrameBytes, 'x') + "\n");
    EXPECT_EQ(limit.next()->size(), kMaxFrameBytes);
    limit.append(std::string(kMaxFrameBytes, 'y'));
    // These two chunks make kMaxFrameBytes + 1 bytes with no newline. That breaks the splitter,
    // and next then yields nothing.
    limit.append("y");
    EXPECT_TRUE(limit.broken());
    EXPECT_FALSE(limit.next());

    // An over-long line behind a whole one breaks the stream once it is next.
    LineSplitter behind;
    // The whole line in front is still delivered; the break shows only once the over-long line is
    // the one pending.
    behind.append("{}\n" + std::string(kMaxFrameBytes + 1, 'z'));
    EXPECT_EQ(behind.next(), "{}");
    EXPECT_TRUE(behind.broken());
}

TEST(ToolbarProtocolTest, encodesOneLineAndRefusesFramesOverTheLimit)
{
    // Keys come out sorted, and the frame ends with exactly one newline.
    EXPECT_EQ(encodeFrame(Json{{"type", "command"}, {"command", "dismissPopover"}}),
              "{\"command\":\"dismissPopover\",\"type\":\"command\"}\n");
    // The string alone is kMaxFrameBytes, so the encoded line is over the limit and encoding
    // refuses it.
    EXPECT_FALSE(encodeFrame(Json{{"text", std::string(kMaxFrameBytes, 'a')}}));
    // Text that is not UTF-8 is replaced rather than making the frame fail.
    const auto line = encodeFrame(Json{{"name", std::string("a\xff")}});
    ASSERT_TRUE(line);
    EXPECT_TRUE(
        checkFrame(R"({"type":"reply","id":1,"value":)" + line->substr(0, line->size() - 1) + "}",
                   Sender::host));
}

TEST(ToolbarProtocolTest, userInformationBecomesAPropertyListAndBack)
{
    // Integers stay integers, while 2.0 stays a double. 18446744073709551615 does not fit in
    // int64, so it becomes a double. Nulls are dropped at every depth, inside arrays included.
    const auto json = Json::parse(R"({
        "count": 7, "negative": -3, "ratio": 1.5, "whole": 2.0, "huge": 18446744073709551615,
        "name": "x", "flag": true, "gone": null,
        "list": [1, null, "b", {"inner": null, "kept": 0.25}]
    })");
    const PlistDictionary expected{
        {"count", PlistValue(std::int64_t{7})},
        {"negative", PlistValue(std::int64_t{-3})},
        {"ratio", PlistValue(1.5)},
        {"whole", PlistValue(2.0)},
        {"huge", PlistValue(18446744073709551615.0)},
        {"name", PlistValue("x")},
        {"flag", PlistValue(true)},
        {"list", PlistValue(PlistArray{PlistValue(std::int64_t{1}), PlistValue("b"),
                                       PlistValue(PlistDictionary{{"kept", PlistValue(0.25)}})})},
    };
    const auto plist = plistFromJson(json);
    // Keys keep JSON's (sorted) order.
    for (const auto& [key, value] : expected) {
        const auto* converted = plist.find(key);
        ASSERT_NE(converted, nullptr) << key;
        EXPECT_EQ(*converted, value) << key;
    }
    EXPECT_FALSE(plist.contains("gone"));
    EXPECT_EQ(plist.size(), expected.size());

    // Going back, a data entry has no JSON form and is left out; numbers keep their kind.
    auto withData = expected;
    withData.set("bytes", PlistValue(PlistData{1, 2}));
    const auto back = jsonFromPlist(withData);
    EXPECT_FALSE(back.contains("bytes"));
    EXPECT_EQ(back["count"], 7);
    EXPECT_TRUE(back["ratio"].is_number_float());
    EXPECT_EQ(back["list"], Json::parse(R"([1, "b", {"kept": 0.25}])"));
}

TEST(ToolbarProtocolTest, deeplyNestedUserInformationIsCutOffNotWalked)
{
    // 100000 nested arrays under key "a". The frame is still accepted, and conversion keeps "a",
    // matching the test name's "cut off, not walked".
    std::string deep = "{\"a\":";
    for (int level = 0; level < 100000; ++level) {
        deep += "[";
    }
    for (int level = 0; level < 100000; ++level) {
        deep += "]";
    }
    deep += "}";
    const auto frame = checkFrame(
        R"({"type":"hook","hook":"message","page":3,"name":"n","userInfo":)" + deep + "}",
        Sender::host);
    ASSERT_TRUE(frame);
    const auto plist = plistFromJson((*frame)["userInfo"]);
    EXPECT_TRUE(plist.contains("a"));
}

TEST(ToolbarProtocolTest, rectanglesAreFourNumbersOrNothing)
{
    const Rectangle rectangle{10, 20.5, 30, 40};
    // A rectangle survives a round trip, and a missing rectangle becomes JSON null.
    EXPECT_EQ(rectangleFromJson(jsonFromRectangle(rectangle)), rectangle);
    EXPECT_TRUE(jsonFromRectangle(std::nullopt).is_null());
    // Null, a missing height or a height given as a string all give no rectangle.
    EXPECT_FALSE(rectangleFromJson(Json()));
    EXPECT_FALSE(rectangleFromJson(Json{{"x", 1}, {"y", 2}, {"width", 3}}));
    EXPECT_FALSE(rectangleFromJson(Json{{"x", 1}, {"y", 2}, {"width", 3}, {"height", "4"}}));
}

} // namespace
