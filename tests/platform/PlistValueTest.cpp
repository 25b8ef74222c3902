/*
 * Tests check a property-list value model. Each kind must survive conversion to the binary form
 * and back with its exact type. Dictionaries keep insertion order and replace values in place.
 * toBinary refuses values that have no binary form, and fromBinary gives nothing for damaged or
 * unexpected input rather than a partial value. A second group feeds XML and binary files through
 * readPlistDictionary and checks which entries are kept, which are named as left out, and which
 * refusal text is chosen for input that is not a dictionary or holds too many containers.
 */
#include "platform/PlistValue.h"

#include "support/Bytes.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;

// Encodes and then decodes, failing the test at whichever step yields nothing. A failed step
// returns a default-constructed value, so the caller's comparison fails instead of dereferencing
// an empty optional.
PlistValue roundTrip(const PlistValue& value)
{
    const auto bytes = value.toBinary();
    EXPECT_TRUE(bytes.has_value());
    if (!bytes) {
        return {};
    }
    const auto decoded = PlistValue::fromBinary(*bytes);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(PlistValue());
}

// Collects keys in iteration order, which the dictionary tests compare against the order of
// insertion.
std::vector<std::string> keysOf(const PlistDictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary) {
        keys.push_back(key);
    }
    return keys;
}

TEST(PlistValueTest, EveryKindRoundTrips)
{
    // The cases cover both int64 ends, a value past 32 bits, fractional reals, the empty string,
    // empty and filled data, arrays and dictionaries, multi-byte text, and containers nested
    // inside containers.
    const PlistValue cases[] = {
        true,
        false,
        0,
        255,
        -1,
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        std::int64_t{1} << 40,
        0.0,
        -2.5,
        1617181920.75,
        "",
        "defaultProfile",
        "إعلانات 广告 🚫",
        PlistData{},
        PlistData{0, 1, 2, 255},
        PlistArray{},
        PlistArray{1, "two", 3.0, PlistArray{false}},
        PlistDictionary{},
        PlistDictionary{{"tokens", PlistDictionary{{"database", PlistData{9}}}}, {"status", 1}},
    };
    for (const auto& value : cases) {
        EXPECT_EQ(roundTrip(value), value);
    }
}

TEST(PlistValueTest, TypesAreKeptApart)
{
    // The four elements hold the number one in four kinds. After the round trip each must still be
    // its own kind, so an integer is not read back as a bool or a real.
    const auto decoded = roundTrip(PlistArray{1, true, 1.0, "1"});
    const auto& array = *decoded.get<PlistArray>();
    EXPECT_TRUE(array[0].is<std::int64_t>());
    EXPECT_TRUE(array[1].is<bool>());
    EXPECT_TRUE(array[2].is<double>());
    EXPECT_TRUE(array[3].is<std::string>());
    // get for the wrong kind gives null rather than converting the value.
    EXPECT_EQ(array[0].get<double>(), nullptr);
    // Equality compares the kind as well as the value, so 1, true and 1.0 are three different
    // values.
    EXPECT_NE(PlistValue(1), PlistValue(true));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
}

TEST(PlistValueTest, DictionaryKeepsInsertionOrderThroughTheFile)
{
    PlistDictionary languages;
    // The keys are not in sorted order, so a dictionary that sorted its keys would fail the
    // comparison below.
    for (const char* code : {"ar", "bg", "zh", "cs", "nl", "fr", "de", "he", "hi", "id", "it"}) {
        languages.set(code, 0);
    }
    languages.set("ar", 1); // replacing keeps the position
    const auto decoded = roundTrip(languages);
    const auto& dictionary = *decoded.get<PlistDictionary>();
    EXPECT_EQ(keysOf(dictionary), (std::vector<std::string>{"ar", "bg", "zh", "cs", "nl", "fr",
                                                            "de", "he", "hi", "id", "it"}));
    // The replacing value is the one stored, while "ar" keeps its first position.
    EXPECT_EQ(*dictionary.find("ar"), PlistValue(1));
}

TEST(PlistValueTest, DictionaryEditing)
{
    // A repeated key in the initialiser list keeps the first occurrence's position and the last
    // value, so "a" stays first and holds 3.
    PlistDictionary dictionary{{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(keysOf(dictionary), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*dictionary.find("a"), PlistValue(3));
    // remove reports whether the key was present, so a second call on the same key gives false.
    EXPECT_TRUE(dictionary.remove("a"));
    EXPECT_FALSE(dictionary.remove("a"));
    EXPECT_FALSE(dictionary.contains("a"));
    EXPECT_EQ(dictionary.find("a"), nullptr);
    // A key set again after removal goes to the end, not back to its old place.
    dictionary.set("a", "again");
    EXPECT_EQ(keysOf(dictionary), (std::vector<std::string>{"b", "a"}));
    *dictionary.find("b")->get<std::int64_t>() = 7;
    // Writing through the pointers from find and get changed the stored entry in place.
    EXPECT_EQ(*dictionary.find("b"), PlistValue(7));
}

TEST(PlistValueTest, ValuesWithoutABinaryFormAreRefused)
{
    // Each case holds a null value, a string with a zero character, or text that is not
    // well-formed UTF-8, in a key or a value, at any depth. toBinary must refuse every one rather
    // than write it.
    const PlistValue cases[] = {
        PlistValue(),
        PlistArray{PlistValue()},
        PlistDictionary{{"nested", PlistDictionary{{"null", PlistValue()}}}},
        std::string("a\0b", 3),
        std::string("\xff\xfe"),
        std::string("\xe2\x82"),     // cut short
        std::string("\xc0\xaf"),     // overlong
        std::string("\xed\xa0\x80"), // surrogate
        PlistDictionary{{std::string("bad\xff"), 1}},
    };
    for (const auto& value : cases) {
        EXPECT_FALSE(value.toBinary().has_value());
    }
}

TEST(PlistValueTest, MalformedDataDecodesToNothing)
{
    // This valid encoding is cut short and damaged below.
    auto valid =
        *PlistValue(PlistDictionary{{"key", "value"}, {"list", PlistArray{1, 2}}}).toBinary();
    // Empty input, the opening marker with nothing after it, the file without its last ten bytes,
    // and the start of an XML document must all fail to decode.
    const std::vector<PlistData> cases = {
        {},
        {'b', 'p', 'l', 'i', 's', 't'},
        PlistData(valid.begin(), valid.end() - 10),
        PlistData{'<', '?', 'x', 'm', 'l'},
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(PlistValue::fromBinary(bytes).has_value());
    }
    // Flipping any single byte must never crash; whatever decodes is a value.
    for (std::size_t i = 0; i < valid.size(); ++i) {
        auto damaged = valid;
        // XOR with a nonzero mask always changes the byte. Each pass damages one position, so
        // every byte of the file is damaged once.
        damaged[i] ^= 0xA5;
        (void)PlistValue::fromBinary(damaged);
    }
}

// A file whose key holds a zero character (which libplist cannot hand out)
// is refused, as is one whose string value does.
TEST(PlistValueTest, StringsWithAZeroCharacterInTheFileAreRefused)
{
    // Each case gives a value, the bytes its string is stored as in the encoded file, and which of
    // those bytes is set to zero after encoding.
    struct Case {
        PlistValue value;
        std::vector<std::uint8_t> stored; // the string object as written
        std::size_t zeroAt;               // which of its bytes is cleared
    };
    // The cases cover a plain key, a non-ASCII key that is stored with a different marker, and a
    // string inside an array.
    const Case cases[] = {
        {PlistDictionary{{"ab", 1}}, {0x52, 'a', 'b'}, 2},
        {PlistDictionary{{"\xc3\xbc", 1}}, {0x61, 0x00, 0xFC}, 2},
        {PlistArray{"ab"}, {0x52, 'a', 'b'}, 1},
    };
    for (const auto& c : cases) {
        auto bytes = *c.value.toBinary();
        const auto found =
            std::search(bytes.begin(), bytes.end(), c.stored.begin(), c.stored.end());
        // If the stored bytes are not found, the encoding differs from what the case assumes, and
        // the test stops rather than clearing some unrelated byte.
        ASSERT_NE(found, bytes.end());
        *(found + static_cast<std::ptrdiff_t>(c.zeroAt)) = 0;
        EXPECT_FALSE(PlistValue::fromBinary(bytes).has_value());
    }
}

TEST(PlistValueTest, NestingDeeperThanTheLimitIsRefused)
{
    // 100 levels of arrays round-trip while 300 levels are refused by toBinary, so the nesting
    // limit lies between the two.
    PlistValue shallow = 1;
    for (int i = 0; i < 100; ++i) {
        shallow = PlistArray{shallow};
    }
    EXPECT_EQ(roundTrip(shallow), shallow);

    PlistValue deep = 1;
    for (int i = 0; i < 300; ++i) {
        deep = PlistArray{deep};
    }
    EXPECT_FALSE(deep.toBinary().has_value());
}

TEST(PlistValueTest, IntegerValueReadsNumbersOnly)
{
    // 2^63 is one past the largest int64, so a double of that size cannot be converted.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    const struct {
        const char* name;
        PlistValue value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"integer", PlistValue(42), 42},
        {"negative integer", PlistValue(-7), -7},
        {"true", PlistValue(true), 1},
        {"false", PlistValue(false), 0},
        {"double truncated", PlistValue(2.9), 2},
        {"negative double truncated", PlistValue(-2.9), -2},
        {"double out of range", PlistValue(kTwoTo63), std::nullopt},
        {"NaN", PlistValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"infinity", PlistValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {"numeric string", PlistValue("1"), std::nullopt},
        {"null", PlistValue(), std::nullopt},
        {"dictionary", PlistValue(PlistDictionary()), std::nullopt},
    };
    for (const auto& c : cases) {
        // integerValue accepts integers, bools as 0 or 1, and reals truncated toward zero while
        // they are in range. Strings give nothing even when numeric, and so do null and
        // containers.
        EXPECT_EQ(c.value.integerValue(), c.expected) << c.name;
    }
}

} // namespace

namespace {

using qmtest::bytesOf;

// Wraps a body in the standard XML plist header and root element.
std::string xmlList(std::string_view body)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" +
           std::string(body) + "</plist>\n";
}

// XML lists as tools on the platform write them; entries this model cannot
// carry are named and left out, the others read.
TEST(PlistValueTest, DictionariesAreReadFromXmlEntryByEntry)
{
    // The date entry has no counterpart in this model. It is expected in leftOut, while the other
    // six entries are read, including an escaped ampersand, base64 data and nested containers.
    const auto read = platform::readPlistDictionary(bytesOf(xmlList(R"(<dict>
  <key>activeProfileID</key><string>work &amp; play</string>
  <key>blockingStatus</key><integer>-1</integer>
  <key>ratio</key><real>2.5</real>
  <key>shown</key><true/>
  <key>bytes</key><data>AAEC</data>
  <key>when</key><date>2021-03-31T12:00:00Z</date>
  <key>nested</key><dict><key>list</key><array><string>a</string></array></dict>
</dict>)")));

    EXPECT_EQ(read.refusal, std::nullopt);
    EXPECT_EQ(read.entries, (PlistDictionary{
                                {"activeProfileID", "work & play"},
                                {"blockingStatus", -1},
                                {"ratio", 2.5},
                                {"shown", true},
                                {"bytes", PlistData{0, 1, 2}},
                                {"nested", PlistDictionary{{"list", PlistArray{"a"}}}},
                            }));
    // leftOut names the dropped key, and its presence alone does not set a refusal.
    EXPECT_EQ(read.leftOut, std::vector<std::string>{"when"});
}

TEST(PlistValueTest, ADictionaryReadsFromBinaryAsFromXml)
{
    const PlistValue value(PlistDictionary{{"a", 1}, {"b", PlistArray{"x", 2.5}}});

    // The same reader takes binary input. A value made only of supported kinds reads back whole,
    // with nothing left out.
    const auto read = platform::readPlistDictionary(*value.toBinary());

    EXPECT_EQ(read.refusal, std::nullopt);
    EXPECT_EQ(PlistValue(read.entries), value);
    EXPECT_TRUE(read.leftOut.empty());
}

TEST(PlistValueTest, ListsThatAreNoDictionaryOrRefusedGiveNothing)
{
    // 100,000 nested arrays, far past any container limit.
    std::string deep;
    for (int level = 0; level < 100'000; ++level) {
        deep += "<array>";
    }
    for (int level = 0; level < 100'000; ++level) {
        deep += "</array>";
    }
    // Container tags count wherever they stand, a comment included.
    std::string hidden = "<!--";
    // This is one more dict tag than kMaxXmlContainers, all inside a comment, followed by one real
    // empty dict. The file is refused even though its only real element is a dictionary.
    for (std::size_t tag = 0; tag <= platform::PlistDictionaryRead::kMaxXmlContainers; ++tag) {
        hidden += "<dict/>";
    }
    hidden += "--><dict/>";
    // Each case expects its own refusal text. Input that is not XML at all is reported as
    // malformed binary, while broken XML is reported as not a property list.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refusal;
    } cases[] = {
        {"text", bytesOf("not a property list"), "malformed binary property list"},
        {"broken XML", bytesOf(xmlList("<dict><key>a</key>")), "not a property list"},
        {"an XML array", bytesOf(xmlList("<array><integer>1</integer></array>")),
         "not a property list of a dictionary"},
        {"XML nested 100,000 deep", bytesOf(xmlList(deep)),
         "XML property list with too many containers"},
        {"XML with many container tags", bytesOf(xmlList(hidden)),
         "XML property list with too many containers"},
        {"a binary array", *PlistValue(PlistArray{1}).toBinary(),
         "not a property list of a dictionary"},
    };
    for (const auto& c : cases) {
        const auto read = platform::readPlistDictionary(c.bytes);
        EXPECT_EQ(read.refusal, c.refusal) << c.name;
        // Whatever the refusal, no entries are handed back.
        EXPECT_TRUE(read.entries.empty()) << c.name;
    }
}

} // namespace
