/*
 * Tests a keyed archiver that turns a type with kArchiveClassName, encode and decode into a plist
 * dictionary tagged with $class, and an unarchiver that checks that tag and each field's type
 * before building the value. Rule uses every kind of encode call, including a nested object and an
 * array of objects, and fieldsOf exposes the dictionary so tests can remove or damage keys. A type
 * mismatch anywhere, even in one array element, is expected to empty the whole result, while an
 * absent key only leaves the field's default. Binary data round-trips, and malformed bytes or a
 * non-dictionary root decode to nothing.
 */
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>

namespace {

using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlistArray;
using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;

// Smallest archivable type; decode gives nothing when host cannot be read as a string.
struct Website {
    static constexpr std::string_view kArchiveClassName = "Website";
    std::string host;

    void encode(KeyedArchiver& archiver) const { archiver.encodeString("host", host); }
    static std::optional<Website> decode(KeyedUnarchiver& unarchiver)
    {
        auto host = unarchiver.decodeString("host");
        if (!host) {
            return std::nullopt;
        }
        return Website{*host};
    }
    bool operator==(const Website&) const = default;
};

struct Rule {
    static constexpr std::string_view kArchiveClassName = "CustomRule";
    std::int64_t action = 0;
    bool active = false;
    double addDate = 0;
    std::string name;
    std::optional<std::string> note;
    PlistData token;
    PlistDictionary extra;
    std::optional<Website> primary;
    std::vector<Website> websites;

    void encode(KeyedArchiver& archiver) const
    {
        archiver.encodeInteger("action", action);
        archiver.encodeBool("active", active);
        archiver.encodeDouble("addDate", addDate);
        archiver.encodeString("name", name);
        // note is optional; AbsentKeysLeaveDefaults expects an unset note to come back unset after
        // a round trip.
        archiver.encodeString("note", note);
        archiver.encodeData("token", token);
        archiver.encodeValue("extra", extra);
        // primary is written only when set, so otherwise its key is missing and decodeObject gives
        // nullopt.
        if (primary) {
            archiver.encodeObject("primary", *primary);
        }
        archiver.encodeObjects("websites", websites);
    }

    static std::optional<Rule> decode(KeyedUnarchiver& unarchiver)
    {
        Rule rule;
        // value_or supplies the default for a missing key. A key of the wrong type also reads as
        // nullopt, but it marks the unarchiver failed, and the tests expect that to empty the
        // whole result even though decode still returns a Rule.
        rule.action = unarchiver.decodeInteger("action").value_or(0);
        rule.active = unarchiver.decodeBool("active").value_or(false);
        rule.addDate = unarchiver.decodeDouble("addDate").value_or(0);
        rule.name = unarchiver.decodeString("name").value_or("");
        rule.note = unarchiver.decodeString("note");
        rule.token = unarchiver.decodeData("token").value_or(PlistData{});
        rule.extra = unarchiver.decodeDictionary("extra").value_or(PlistDictionary{});
        rule.primary = unarchiver.decodeObject<Website>("primary");
        rule.websites =
            unarchiver.decodeObjects<Website>("websites").value_or(std::vector<Website>{});
        return rule;
    }
    bool operator==(const Rule&) const = default;
};

// Compile-time check that Rule meets the Archivable concept.
static_assert(platform::Archivable<Rule>);

Rule sampleRule()
{
    Rule rule;
    rule.action = 6;
    rule.active = true;
    // A fractional value, so a double that is truncated or stored as an integer would not compare
    // equal after the round trip.
    rule.addDate = 1617181920.75;
    rule.name = "Allow news";
    // Present but empty, which must stay distinct from an absent note.
    rule.note = "";
    rule.token = {1, 2, 3};
    // A nested dictionary kept as a plain plist value in extra, not as an archived object.
    rule.extra = PlistDictionary{{"languages", PlistDictionary{{"fr", 1}, {"ar", 0}}}};
    rule.primary = Website{"example.com"};
    rule.websites = {Website{"a.example"}, Website{"b.example"}};
    return rule;
}

PlistDictionary fieldsOf(const Rule& rule)
{
    // The dereference assumes the archived value of an object is always a dictionary.
    return *KeyedArchiver::archivedValue(rule).get<PlistDictionary>();
}

TEST(KeyedArchiveTest, ObjectRoundTripsThroughData)
{
    const auto rule = sampleRule();
    const auto data = KeyedArchiver::archivedData(rule);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(KeyedUnarchiver::unarchivedObjectFromData<Rule>(*data), rule);
}

TEST(KeyedArchiveTest, ArchiveIsTheFieldsPlusTheClassName)
{
    const auto fields = fieldsOf(sampleRule());
    EXPECT_EQ(*fields.find("$class"), PlistValue("CustomRule"));
    EXPECT_EQ(*fields.find("action"), PlistValue(6));
    // A nested object becomes a dictionary that carries its own $class.
    EXPECT_EQ(fields.find("websites")->get<PlistArray>()->at(1),
              PlistValue(PlistDictionary{{"$class", "Website"}, {"host", "b.example"}}));
}

TEST(KeyedArchiveTest, AbsentKeysLeaveDefaults)
{
    Rule rule;
    rule.name = "only a name";
    auto fields = fieldsOf(rule);
    fields.remove("action");
    fields.remove("websites");
    const auto decoded = KeyedUnarchiver::unarchivedObject<Rule>(fields);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->action, 0);
    EXPECT_FALSE(decoded->note.has_value()); // an absent optional stays absent
    EXPECT_FALSE(decoded->primary.has_value());
    EXPECT_TRUE(decoded->websites.empty());
    EXPECT_EQ(decoded->name, "only a name");
}

// Each case damages one key of an otherwise valid archive, and every one must make decoding give
// nothing; the integer-as-double and bool-as-integer cases show that no numeric conversion is
// applied.
TEST(KeyedArchiveTest, WrongClassOrWrongTypeDecodesToNothing)
{
    struct Case {
        const char* what;
        std::function<void(PlistDictionary&)> damage;
    };
    const Case cases[] = {
        {"other class", [](PlistDictionary& f) { f.set("$class", "BlockerProfile"); }},
        {"no class", [](PlistDictionary& f) { f.remove("$class"); }},
        {"class not a string", [](PlistDictionary& f) { f.set("$class", 1); }},
        {"integer as string", [](PlistDictionary& f) { f.set("action", "6"); }},
        {"integer as double", [](PlistDictionary& f) { f.set("action", 6.0); }},
        {"bool as integer", [](PlistDictionary& f) { f.set("active", 1); }},
        {"double as integer", [](PlistDictionary& f) { f.set("addDate", 1617181920); }},
        {"string as data", [](PlistDictionary& f) { f.set("name", PlistData{'x'}); }},
        {"dictionary as array", [](PlistDictionary& f) { f.set("extra", PlistArray{}); }},
        {"nested of other class",
         [](PlistDictionary& f) {
             f.set("primary", PlistDictionary{{"$class", "Rule"}, {"host", "x"}});
         }},
        {"nested not a dictionary", [](PlistDictionary& f) { f.set("primary", "example.com"); }},
        {"nested with a bad field",
         [](PlistDictionary& f) {
             f.set("primary", PlistDictionary{{"$class", "Website"}, {"host", 1}});
         }},
        {"one bad element",
         [](PlistDictionary& f) {
             // One string among two valid Website dictionaries is enough to reject the whole array
             // and with it the rule.
             f.find("websites")->get<PlistArray>()->push_back(PlistValue("x"));
         }},
        {"objects not an array", [](PlistDictionary& f) { f.set("websites", PlistDictionary{}); }},
    };
    for (const auto& c : cases) {
        auto fields = fieldsOf(sampleRule());
        c.damage(fields);
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<Rule>(fields).has_value()) << c.what;
    }
}

// Looks at what the unarchiver tells about an absent key and a wrong type.
struct Probe {
    static constexpr std::string_view kArchiveClassName = "Probe";
    void encode(KeyedArchiver&) const {}
    static std::optional<Probe> decode(KeyedUnarchiver& unarchiver)
    {
        // A missing key reads as nullopt without marking failure, while a present key of the wrong
        // type reads as nullopt and sets failed.
        EXPECT_FALSE(unarchiver.decodeString("missing").has_value());
        EXPECT_FALSE(unarchiver.contains("missing"));
        EXPECT_FALSE(unarchiver.failed());
        EXPECT_FALSE(unarchiver.decodeString("number").has_value());
        EXPECT_TRUE(unarchiver.contains("number"));
        EXPECT_TRUE(unarchiver.failed());
        return Probe{};
    }
};

TEST(KeyedArchiveTest, AbsentAndWrongTypeAreTold)
{
    const PlistDictionary fields{{"$class", "Probe"}, {"number", 3}};
    // Probe::decode returns a value, yet the failed flag set by the wrong-typed read makes
    // unarchivedObject give nothing.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<Probe>(fields).has_value());
}

TEST(KeyedArchiveTest, MalformedDataAndOtherRootsDecodeToNothing)
{
    const auto data = *KeyedArchiver::archivedData(sampleRule());
    // Empty bytes, the first half of a valid archive, and valid binary plists whose roots are an
    // array and a string.
    const std::vector<PlistData> cases = {
        {},
        PlistData(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2)),
        *PlistValue(PlistArray{"CustomRule"}).toBinary(),
        *PlistValue("CustomRule").toBinary(),
    };
    for (const auto& bytes : cases) {
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectFromData<Rule>(bytes).has_value());
    }
}

TEST(KeyedArchiveTest, ObjectsTravelInsideDictionaries)
{
    const PlistDictionary userInfo{
        {"blockerProfile", KeyedArchiver::archivedValue(Website{"a.example"})}};
    // An archived value can sit inside another dictionary and be decoded from there; asking for a
    // Rule fails because the stored $class belongs to Website.
    EXPECT_EQ(KeyedUnarchiver::unarchivedObject<Website>(*userInfo.find("blockerProfile")),
              Website{"a.example"});
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObject<Rule>(*userInfo.find("blockerProfile")).has_value());
}

TEST(KeyedArchiveTest, TextThatCannotBeStoredGivesNoData)
{
    auto rule = sampleRule();
    // A string with an embedded NUL cannot be written, and archivedData gives nullopt instead of
    // data.
    rule.name = std::string("a\0b", 3);
    EXPECT_FALSE(KeyedArchiver::archivedData(rule).has_value());
}

} // namespace
