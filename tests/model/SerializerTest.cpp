/*
 * Pins the byte layout of Serializer and its reading rules. Each write test calls setupForWriting,
 * runs its writes and compares outputData with exact bytes. Each read test loads input with
 * setupForReading or setInputData, then checks the value returned, the failed flag and
 * inputOffset. An integer takes eight bytes: its low 32 bits big-endian, then four zero bytes.
 * Strings and data carry such an integer as a length header before their body. A failed read
 * returns a default value, leaves the offset where it was and stays failed until new input is set.
 */
#include "model/Serializer.h"

#include "support/Bytes.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

using qm::Bytes;
using qm::Serializer;

using qmtest::bytesOf;

// What a write does and the bytes it must leave.
struct WriteCase {
    const char* name;
    // Runs on a serializer already set up for writing; expected is then compared with the whole
    // output, not just the bytes this write added.
    std::function<void(Serializer&)> write;
    Bytes expected;
};

TEST(SerializerTest, WritesTheExactLayout)
{
    // For strings the length counts the terminating zero byte, but for data it does not: "abc"
    // writes length 4 and four body bytes, while two data bytes write length 2. An absent string
    // and empty data both write only a zero length. An embedded NUL ends the string, so "a\0b"
    // writes length 2 and 'a', 0. The value 2^32 + 2 keeps only its low 32 bits and writes 2.
    const WriteCase cases[] = {
        {"int 0", [](Serializer& s) { s.writeInt(0); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"int 1", [](Serializer& s) { s.writeInt(1); }, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"int 255", [](Serializer& s) { s.writeInt(255); }, {0, 0, 0, 255, 0, 0, 0, 0}},
        {"int -1", [](Serializer& s) { s.writeInt(-1); }, {255, 255, 255, 255, 0, 0, 0, 0}},
        {"int 2^32 + 2",
         [](Serializer& s) { s.writeInt((std::int64_t{1} << 32) + 2); },
         {0, 0, 0, 2, 0, 0, 0, 0}},
        {"abc",
         [](Serializer& s) { s.writeString("abc"); },
         {0, 0, 0, 4, 0, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"empty string", [](Serializer& s) { s.writeString(""); }, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"absent string",
         [](Serializer& s) { s.writeString(std::nullopt); },
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"embedded NUL",
         [](Serializer& s) { s.writeString(std::string_view("a\0b", 3)); },
         {0, 0, 0, 2, 0, 0, 0, 0, 'a', 0}},
        {"UTF-8",
         [](Serializer& s) { s.writeString("\xC3\xBC"); },
         {0, 0, 0, 3, 0, 0, 0, 0, 0xC3, 0xBC, 0}},
        {"data",
         [](Serializer& s) {
             s.writeData(Bytes{9, 8});
         },
         {0, 0, 0, 2, 0, 0, 0, 0, 9, 8}},
        {"absent data", [](Serializer& s) { s.writeData({}); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"raw bytes",
         [](Serializer& s) {
             // writeBytes adds no length header, so the output is the bytes alone.
             s.writeBytes(Bytes{1, 2, 3});
         },
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        // A fresh serializer per case, so no output carries over from one case to the next.
        Serializer serializer;
        serializer.setupForWriting();
        c.write(serializer);
        EXPECT_EQ(serializer.outputData(), c.expected) << c.name;
    }
}

TEST(SerializerTest, SetupForWritingStartsAnew)
{
    Serializer serializer;
    serializer.setupForWriting();
    serializer.writeInt(7);
    // The second setupForWriting drops the eight bytes written by writeInt(7) rather than keeping
    // them to append after.
    serializer.setupForWriting();
    EXPECT_TRUE(serializer.outputData().empty());
}

TEST(SerializerTest, WritesAppendToTheOutputDataSet)
{
    const WriteCase cases[] = {
        {"nothing more", [](Serializer&) {}, {7, 7}},
        {"int", [](Serializer& s) { s.writeInt(1); }, {7, 7, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"string",
         [](Serializer& s) { s.writeString("a"); },
         {7, 7, 0, 0, 0, 2, 0, 0, 0, 0, 'a', 0}},
        {"data", [](Serializer& s) { s.writeData(Bytes{9}); }, {7, 7, 0, 0, 0, 1, 0, 0, 0, 0, 9}},
        {"set up anew", [](Serializer& s) { s.setupForWriting(); }, {}},
    };
    for (const auto& c : cases) {
        Serializer serializer;
        serializer.setupForWriting();
        serializer.writeInt(5);
        // setOutputData replaces the eight bytes just written, and each write then appends after
        // the two bytes set. The last case shows that setupForWriting empties even output set this
        // way.
        serializer.setOutputData({7, 7});
        EXPECT_EQ(serializer.outputData(), (Bytes{7, 7})) << c.name;
        c.write(serializer);
        EXPECT_EQ(serializer.outputData(), c.expected) << c.name;
    }
}

// Each case reads one integer after setInputData.
TEST(SerializerTest, InputDataSetIsReadOnFromThePosition)
{
    struct Case {
        const char* name;
        std::optional<Bytes> input;
        // Position set before the new input; setInputData keeps it as it is.
        std::int64_t offset;
        std::int64_t value;
        // Whether the read fails, and the position after it; a failed read leaves the position
        // unchanged.
        bool failed;
        std::int64_t offsetAfter;
    };
    const Case cases[] = {
        {"from the start", Bytes{0, 0, 0, 3, 0, 0, 0, 0}, 0, 3, false, 8},
        {"from the position kept", Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 8, 4,
         false, 16},
        {"past the end of the new input", Bytes{0, 0, 0, 3, 0, 0, 0, 0}, 8, 0, true, 8},
        {"no input", std::nullopt, 0, 0, true, 0},
    };
    for (const auto& c : cases) {
        Serializer reader;
        // A failed read of an earlier input does not carry over to the new one.
        reader.setupForReading({0, 0, 0, 9, 0, 0, 0, 0, 1});
        // The header claims nine body bytes but only one follows, so readData fails and returns
        // empty data.
        EXPECT_EQ(reader.readData(), Bytes()) << c.name;
        ASSERT_TRUE(reader.failed()) << c.name;
        reader.setInputOffset(c.offset);

        // Replaces the input without moving the position and clears the failed flag; an absent
        // input stays absent, and any read from it fails.
        reader.setInputData(c.input);
        EXPECT_EQ(reader.inputData(), c.input) << c.name;
        EXPECT_EQ(reader.inputOffset(), c.offset) << c.name;
        EXPECT_FALSE(reader.failed()) << c.name;

        EXPECT_EQ(reader.readInt(), c.value) << c.name;
        EXPECT_EQ(reader.failed(), c.failed) << c.name;
        EXPECT_EQ(reader.inputOffset(), c.offsetAfter) << c.name;
    }
}

TEST(SerializerTest, ReadsBackWhatWasWritten)
{
    Serializer writer;
    writer.setupForWriting();
    for (const std::int64_t value : {0, 1, 255, -1})
        writer.writeInt(value);
    writer.writeString("abc");
    writer.writeString("");
    writer.writeString(std::nullopt);
    writer.writeString("\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A");
    writer.writeData(Bytes{0, 1, 0});
    writer.writeData({});

    Serializer reader;
    reader.setupForReading(writer.outputData());
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_EQ(reader.readInt(), 1);
    EXPECT_EQ(reader.readInt(), 255);
    // Only 32 bits travel, and they read back unsigned, so -1 returns as 2^32 - 1.
    EXPECT_EQ(reader.readInt(), 4294967295);
    EXPECT_EQ(reader.readString(), "abc");
    EXPECT_EQ(reader.readString(), "");
    // An absent string reads back absent and the empty string reads back empty, because their
    // lengths are 0 and 1.
    EXPECT_EQ(reader.readString(), std::nullopt);
    EXPECT_EQ(reader.readString(), "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A");
    EXPECT_EQ(reader.readData(), (Bytes{0, 1, 0}));
    EXPECT_EQ(reader.readData(), Bytes());
    EXPECT_FALSE(reader.failed());
    // Every field was consumed exactly, so reading ends at the size of the output.
    EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(writer.outputData().size()));
}

TEST(SerializerTest, StringLengthBeyondTheTextMovesOverTheWholeField)
{
    Serializer reader;
    // The header says ten bytes. The text ends at the first zero, after "abc", yet the read moves
    // over all ten: 8 + 10 = 18, where the next integer, 7, starts.
    Bytes input = {0, 0, 0, 10, 0, 0, 0, 0, 'a', 'b', 'c', 0, 'x', 'y', 'z', 0, 0, 0};
    const Bytes next = {0, 0, 0, 7, 0, 0, 0, 0};
    input.insert(input.end(), next.begin(), next.end());
    reader.setupForReading(input);
    EXPECT_EQ(reader.readString(), "abc");
    EXPECT_EQ(reader.inputOffset(), 18);
    EXPECT_EQ(reader.readInt(), 7);
    EXPECT_FALSE(reader.failed());
}

TEST(SerializerTest, StringWithoutItsZeroByteEndsWithTheField)
{
    Serializer reader;
    // Length 3 covers only "abc" and the field has no zero byte, so the text is the whole field.
    // The offset becomes 8 + 3 = 11, leaving 'd' and the zero unread.
    reader.setupForReading({0, 0, 0, 3, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 0});
    EXPECT_EQ(reader.readString(), "abc");
    EXPECT_EQ(reader.inputOffset(), 11);
    EXPECT_FALSE(reader.failed());
}

TEST(SerializerTest, InvalidUtf8IsAbsentButConsumed)
{
    for (const auto& text : {bytesOf("\xC3"), bytesOf("\xED\xA0\x80"), bytesOf("\xC0\xAF")}) {
        // The length is the text's byte count plus the zero byte, so the field is well formed and
        // only its content is invalid.
        Bytes input = {0, 0, 0, static_cast<std::uint8_t>(text.size() + 1), 0, 0, 0, 0};
        input.insert(input.end(), text.begin(), text.end());
        input.push_back(0);
        Serializer reader;
        reader.setupForReading(input);
        EXPECT_EQ(reader.readString(), std::nullopt);
        // The whole field is consumed and failed stays false, so later fields can still be read.
        EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(input.size()));
        EXPECT_FALSE(reader.failed());
    }
}

TEST(SerializerTest, NoInputYieldsDefaultsWithoutMoving)
{
    Serializer reader;
    // Without any input, each read fails, returns its default and leaves the offset at 0.
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_EQ(reader.readString(), std::nullopt);
    EXPECT_EQ(reader.readData(), Bytes());
    EXPECT_EQ(reader.inputOffset(), 0);
    EXPECT_TRUE(reader.failed());
}

// Picks which reader method a truncation case calls.
enum class Read { integer, string, data };

// Each input is allocated at its exact size, so ASan reports any read past it.
TEST(SerializerTest, TruncatedInputFailsWithoutReadingPastTheEnd)
{
    struct Case {
        const char* name;
        Bytes input;
        Read read;
    };
    // Each input either cuts a header short of eight bytes or declares a body longer than what
    // follows. A length of 2^32 - 1, from four 255 bytes, is far beyond the one or two bytes left.
    const Case cases[] = {
        {"empty input", {}, Read::integer},
        {"int of 4 bytes", {0, 0, 0, 1}, Read::integer},
        {"int of 7 bytes", {0, 0, 0, 1, 0, 0, 0}, Read::integer},
        {"string header cut", {0, 0, 0, 4, 0}, Read::string},
        {"string body cut", {0, 0, 0, 4, 0, 0, 0, 0, 'a', 'b', 'c'}, Read::string},
        {"string length 2^32 - 1", {255, 255, 255, 255, 0, 0, 0, 0, 'a', 0}, Read::string},
        {"data header cut", {0, 0}, Read::data},
        {"data body cut", {0, 0, 0, 5, 0, 0, 0, 0, 1, 2, 3, 4}, Read::data},
        {"data length 2^32 - 1", {255, 255, 255, 255, 0, 0, 0, 0, 1}, Read::data},
    };
    for (const auto& c : cases) {
        Serializer reader;
        reader.setupForReading(c.input);
        switch (c.read) {
        case Read::integer:
            EXPECT_EQ(reader.readInt(), 0) << c.name;
            break;
        case Read::string:
            EXPECT_EQ(reader.readString(), std::nullopt) << c.name;
            break;
        case Read::data:
            EXPECT_EQ(reader.readData(), Bytes()) << c.name;
            break;
        }
        EXPECT_TRUE(reader.failed()) << c.name;
        // The offset stays at 0 even when a full header was read before the body was found short.
        EXPECT_EQ(reader.inputOffset(), 0) << c.name;
    }
}

TEST(SerializerTest, FailureIsStickyUntilTheNextInput)
{
    Serializer reader;
    reader.setupForReading({0, 0, 0, 9, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Offset 12 leaves five of the seventeen bytes, too few for an eight-byte integer.
    reader.setInputOffset(12);
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_TRUE(reader.failed());
    reader.setInputOffset(0);
    // A read from a valid position still returns its value, but the flag stays set.
    EXPECT_EQ(reader.readInt(), 9);
    EXPECT_TRUE(reader.failed());

    // Only new input clears the flag.
    reader.setupForReading({0, 0, 0, 3, 0, 0, 0, 0});
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.readInt(), 3);
    EXPECT_FALSE(reader.failed());
}

TEST(SerializerTest, PositionOutsideTheInputFails)
{
    // Negative offsets, one past the end of the eight bytes, and a value far past it all fail.
    for (const std::int64_t offset :
         {std::int64_t{-8}, std::int64_t{-1}, std::int64_t{9}, std::int64_t{1} << 62}) {
        Serializer reader;
        reader.setupForReading({0, 0, 0, 1, 0, 0, 0, 0});
        reader.setInputOffset(offset);
        EXPECT_EQ(reader.readInt(), 0) << offset;
        EXPECT_TRUE(reader.failed()) << offset;
        // The offset is left exactly as set, not clamped into the input.
        EXPECT_EQ(reader.inputOffset(), offset);
    }
}

} // namespace
