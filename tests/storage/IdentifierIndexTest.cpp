/*
 * Tests how IdentifierIndex maps string identifiers to numbers. The first insert of an identifier
 * keeps its number, and a later insert returns that number with false. The number insert returns
 * can be assigned to change what is stored. find matches exactly, so case and a trailing space
 * matter, and it returns kNone for anything never inserted. The index keeps growing past the room
 * given to its constructor.
 */
#include "storage/IdentifierIndex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::IdentifierIndex;

TEST(IdentifierIndexTest, AnIdentifierKeepsItsFirstNumber)
{
    IdentifierIndex index(4);
    const std::string rule = "rule-1";

    const auto [number, added] = index.insert(rule, 7);
    EXPECT_TRUE(added);
    EXPECT_EQ(number, 7u);

    const auto [again, addedAgain] = index.insert(std::string("rule-1"), 9);
    EXPECT_FALSE(addedAgain);
    EXPECT_EQ(again, 7u);
    EXPECT_EQ(index.find("rule-1"), 7u);
}

TEST(IdentifierIndexTest, TheNumberReturnedCanBeChanged)
{
    IdentifierIndex index(1);
    // Assigning through first changes what find returns, so insert hands back the stored number
    // itself.
    index.insert("rule", 1).first = 5;
    EXPECT_EQ(index.find("rule"), 5u);
}

TEST(IdentifierIndexTest, IdentifiersNeverStoredAreNotFound)
{
    IdentifierIndex index(2);
    index.insert("rule", 0);
    for (const char* absent : {"", "rul", "rule ", "Rule"}) {
        EXPECT_EQ(index.find(absent), IdentifierIndex::kNone) << absent;
    }
    // The empty string is an ordinary identifier once it has been inserted.
    index.insert("", 3);
    EXPECT_EQ(index.find(""), 3u);
}

TEST(IdentifierIndexTest, MoreIdentifiersThanRoomWasMadeForAreAllKept)
{
    std::vector<std::string> identifiers;
    for (int number = 0; number < 10'000; ++number) {
        identifiers.push_back("rule-" + std::to_string(number));
    }
    // Made with room for none, the index has to grow for all 10,000 identifiers, and each must
    // still be found under its own number.
    IdentifierIndex index(0);
    for (std::uint32_t number = 0; number < identifiers.size(); ++number) {
        ASSERT_TRUE(index.insert(identifiers[number], number).second);
    }
    for (std::uint32_t number = 0; number < identifiers.size(); ++number) {
        EXPECT_EQ(index.find(identifiers[number]), number);
    }
    EXPECT_EQ(index.find("rule-10000"), IdentifierIndex::kNone);
}

} // namespace
