/*
 * Checks how SWDataElement is built from a list of strings and from message data. Nine strings
 * fill an element's five fields and its parent's tag, selector, source and current source, while
 * any other count gives the empty element. elementsFromMessageData keeps only array entries of
 * exactly nine strings and sets each element's location to the given page.
 */
#include "compiler/SWDataElement.h"

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistValue;
using qm::SWDataElement;

// Indices 5 to 8 belong to the parent; the empty string at index 7 is the parent's source.
const std::vector<std::string> kNineStrings = {
    "example.com", "img",   "#logo", "https://a.com/s.png", "https://a.com/c.png",
    "a",           "a.nav", "",      "https://b.org/go"};

// Wraps strings in a plist array, as one entry of message data.
PlistValue entryOf(const std::vector<std::string>& strings)
{
    PlistArray entry;
    for (const auto& text : strings) {
        entry.emplace_back(text);
    }
    return entry;
}

TEST(SWDataElementTest, NineStringsFillTheElementAndItsParent)
{
    const SWDataElement element(kNineStrings);
    EXPECT_EQ(element.location(), "example.com");
    EXPECT_EQ(element.tag(), "img");
    EXPECT_EQ(element.selector(), "#logo");
    EXPECT_EQ(element.source(), "https://a.com/s.png");
    EXPECT_EQ(element.currentSource(), "https://a.com/c.png");
    ASSERT_TRUE(element.parentElement());
    const auto& parent = *element.parentElement();
    // The parent has no location of its own, since it takes only indices 5 to 8.
    EXPECT_EQ(parent.location(), "");
    EXPECT_EQ(parent.tag(), "a");
    EXPECT_EQ(parent.selector(), "a.nav");
    EXPECT_EQ(parent.source(), "");
    EXPECT_EQ(parent.currentSource(), "https://b.org/go");
    EXPECT_FALSE(parent.parentElement());
}

TEST(SWDataElementTest, AnyOtherCountGivesTheEmptyElement)
{
    for (const std::size_t count : {0, 8, 10}) {
        auto strings = kNineStrings;
        // 8 drops the last string and 10 appends an "x", so each count is one off nine.
        strings.resize(count, "x");
        const SWDataElement element(strings);
        // The empty element's description lists the five field names with nothing after them.
        EXPECT_EQ(element.description(), "location: , tag: , selector: , source: , currentSource: ")
            << count;
        EXPECT_FALSE(element.parentElement()) << count;
    }
}

TEST(SWDataElementTest, DescriptionNamesTheOwnFields)
{
    // Only the element's own five fields appear, not the parent's.
    EXPECT_EQ(SWDataElement(kNineStrings).description(),
              "location: example.com, tag: img, selector: #logo, source: https://a.com/s.png, "
              "currentSource: https://a.com/c.png");
}

TEST(SWDataElementTest, MessageDataKeepsOnlyEntriesOfNineStrings)
{
    auto eightStrings = kNineStrings;
    eightStrings.pop_back();
    PlistArray withNumber = *entryOf(kNineStrings).get<PlistArray>();
    withNumber[4] = PlistValue(7);
    auto second = kNineStrings;
    second[1] = "div";

    // Of the five entries, the one short a string, the one with a number at index 4 and the plain
    // string are dropped, leaving the first and the last.
    const PlistValue data(PlistArray{entryOf(kNineStrings), entryOf(eightStrings),
                                     PlistValue(withNumber), PlistValue("img"), entryOf(second)});
    const auto elements = SWDataElement::elementsFromMessageData(data, "page.example.org");

    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].tag(), "img");
    EXPECT_EQ(elements[1].tag(), "div");
    for (const auto& element : elements) {
        // The page given here replaces "example.com" from the strings.
        EXPECT_EQ(element.location(), "page.example.org");
        EXPECT_TRUE(element.parentElement());
    }
}

TEST(SWDataElementTest, MessageDataThatIsNoArrayGivesNoElements)
{
    EXPECT_TRUE(SWDataElement::elementsFromMessageData(PlistValue(), "a.com").empty());
    EXPECT_TRUE(SWDataElement::elementsFromMessageData(PlistValue("x"), "a.com").empty());
    // A missing value, a non-array value and an empty array all give no elements.
    EXPECT_TRUE(SWDataElement::elementsFromMessageData(PlistValue(PlistArray{}), "a.com").empty());
}

} // namespace
