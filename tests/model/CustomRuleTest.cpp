/*
 * Tests the CustomRule value type: its defaults, copying, equality and the hash text,
 * validateData, the keyed archive and its strict decoding, a compact binary record read and
 * written through qm::Serializer, reading a cloud record, and the pasteboard form. fieldsOf
 * flattens all nineteen fields into one tuple, so a single EXPECT_EQ compares and prints every
 * field, and sampleRule gives each field a value of its own, so a field swapped with another shows
 * in that tuple. Clock overrides pin the add date a new or restored rule takes from the current
 * time.
 */
#include "model/CustomRule.h"

#include "platform/Clock.h"
#include "support/HostilePlists.h"

#include <tuple>

#include <gtest/gtest.h>

namespace {

using platform::CKRecord;
using platform::CKRecordID;
using platform::CKReference;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlistDictionary;
using platform::PlistValue;
using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using qm::Bytes;
using qm::CustomRule;
using qm::CustomRuleType;
using qm::FilterInfo;
using qm::OptString;

// Fixed time the clock override returns, so a rule's add date taken from the clock is known
// exactly.
constexpr double kRuleNow = 1700000000.25;

// Enumerations go through rawValue, so the tuples compare and print plain integers, and unnamed
// values such as blocker 6 show as numbers.
auto fieldsOf(const CustomRule& r)
{
    using qm::rawValue;
    return std::make_tuple(r.ruleID(), rawValue(r.blocker()), rawValue(r.action()), r.selector(),
                           r.filter(), r.resources(), r.loads(), rawValue(r.domainType()),
                           r.addDate(), r.blockerProfileID(), r.ruleName(), r.filterSensitive(),
                           r.modDate(), r.regularExpression(), rawValue(r.ruleType()), r.active(),
                           r.filterDomain(), r.domains(), rawValue(r.filterInfo()));
}

// Every field set to a value other than its default, and every integer field
// to a value of its own (a flag beyond 0 and 1 where the enumerations leave no
// other), so that a field written or read in another's place shows.
CustomRule sampleRule()
{
    CustomRule rule;
    rule.setRuleID("0a1b2c3d4e");
    rule.setBlocker(static_cast<BlockerType>(6));
    rule.setAction(BlockerAction::hideContent);
    rule.setSelector(".ad-banner");
    rule.setFilter("^https?://ads\\.example\\.com");
    rule.setResources("image,script");
    rule.setLoads("third-party");
    rule.setDomainType(BlockerDomainType::exceptPatterns);
    rule.setAddDate(1617181920.75);
    rule.setBlockerProfileID("defaultProfile");
    // Mixes Latin, an en dash and Arabic, so every encoding must carry multi-byte UTF-8 text
    // intact.
    rule.setRuleName("Hide ads – إعلانات");
    rule.setFilterSensitive(1);
    rule.setModDate(1617189999.5);
    rule.setRegularExpression(7);
    rule.setRuleType(CustomRuleType::imported);
    rule.setActive(0);
    rule.setFilterDomain("ads.example.com");
    rule.setDomains("example.com,*news.example");
    rule.setFilterInfo(FilterInfo::anyURL);
    return rule;
}

// Gives the top-level archive dictionary, so a test can replace one key before decoding.
PlistDictionary archiveOf(const CustomRule& rule)
{
    return *KeyedArchiver::archivedValue(rule).get<PlistDictionary>();
}

TEST(CustomRuleTest, Defaults)
{
    // A default rule takes its add date from the clock; the rest are fixed: blocker 4, domainType,
    // ruleType, active and filterInfo 1, other numbers 0, every text absent.
    platform::ScopedClockOverride clock([] { return kRuleNow; });
    const CustomRule rule;
    EXPECT_EQ(fieldsOf(rule),
              std::make_tuple(OptString(), 4, 0, OptString(), OptString(), OptString(), OptString(),
                              1, kRuleNow, OptString(), OptString(), 0, 0.0, 0, 1, 1, OptString(),
                              OptString(), 1));
}

TEST(CustomRuleTest, CopyMarksTheCopyAsCreated)
{
    // The copy's ruleType becomes created whatever the original held, the unnamed value 7
    // included; every other field is copied unchanged.
    for (const auto ruleType :
         {CustomRuleType::imported, CustomRuleType::created, static_cast<CustomRuleType>(7)}) {
        auto original = sampleRule();
        original.setRuleType(ruleType);
        auto copy = original.copy();
        auto expected = sampleRule();
        expected.setRuleType(CustomRuleType::created);
        EXPECT_EQ(fieldsOf(copy), fieldsOf(expected)) << qm::rawValue(ruleType);

        // Changing the copy leaves the original's text as it was, so the two share no text.
        copy.setDomains("changed");
        EXPECT_EQ(original.domains(), "example.com,*news.example");
    }
}

TEST(CustomRuleTest, EqualityAndHash)
{
    // ruleID and both dates are ignored by equality and the hash; ruleName, blockerProfileID and
    // ruleType count for equality only; every other field counts for both. Domains compare
    // case-sensitively. Equality is checked both ways round, and checkSameHash must agree with
    // comparing the hash texts.
    const struct {
        const char* name;
        std::function<void(CustomRule&)> change;
        bool equal;
        bool sameHash;
    } cases[] = {
        {"nothing", [](CustomRule&) {}, true, true},
        {"ruleID", [](CustomRule& r) { r.setRuleID("other"); }, true, true},
        {"addDate", [](CustomRule& r) { r.setAddDate(1); }, true, true},
        {"modDate", [](CustomRule& r) { r.setModDate(1); }, true, true},
        {"ruleName", [](CustomRule& r) { r.setRuleName("Other"); }, false, true},
        {"blockerProfileID", [](CustomRule& r) { r.setBlockerProfileID("other"); }, false, true},
        {"ruleType", [](CustomRule& r) { r.setRuleType(CustomRuleType::created); }, false, true},
        {"active", [](CustomRule& r) { r.setActive(1); }, false, false},
        {"action", [](CustomRule& r) { r.setAction(BlockerAction::blockContent); }, false, false},
        {"blocker", [](CustomRule& r) { r.setBlocker(BlockerType::custom); }, false, false},
        {"domainType", [](CustomRule& r) { r.setDomainType(BlockerDomainType::allWebsites); },
         false, false},
        {"filterSensitive", [](CustomRule& r) { r.setFilterSensitive(0); }, false, false},
        {"regularExpression", [](CustomRule& r) { r.setRegularExpression(0); }, false, false},
        {"filterInfo", [](CustomRule& r) { r.setFilterInfo(FilterInfo::contains); }, false, false},
        {"filter", [](CustomRule& r) { r.setFilter("x"); }, false, false},
        {"resources", [](CustomRule& r) { r.setResources("image"); }, false, false},
        {"loads", [](CustomRule& r) { r.setLoads(OptString()); }, false, false},
        {"filterDomain", [](CustomRule& r) { r.setFilterDomain("x"); }, false, false},
        {"domains in another case",
         [](CustomRule& r) { r.setDomains("Example.com,*news.example"); }, false, false},
    };
    for (const auto& c : cases) {
        const auto original = sampleRule();
        auto changed = sampleRule();
        c.change(changed);
        EXPECT_EQ(changed.isEqual(original), c.equal) << c.name;
        EXPECT_EQ(original.isEqual(changed), c.equal) << c.name;
        EXPECT_EQ(changed.checkSameHash(original), c.sameHash) << c.name;
        EXPECT_EQ(changed.computeHash() == original.computeHash(), c.sameHash) << c.name;
    }
}

TEST(CustomRuleTest, AbsentAndEmptyTextsCountAlike)
{
    // Member pointers to the eight text setters, so one loop checks that an absent and an empty
    // value compare and hash alike for each field.
    const struct {
        const char* name;
        void (CustomRule::*set)(OptString);
    } fields[] = {
        {"selector", &CustomRule::setSelector},
        {"filter", &CustomRule::setFilter},
        {"resources", &CustomRule::setResources},
        {"loads", &CustomRule::setLoads},
        {"blockerProfileID", &CustomRule::setBlockerProfileID},
        {"ruleName", &CustomRule::setRuleName},
        {"filterDomain", &CustomRule::setFilterDomain},
        {"domains", &CustomRule::setDomains},
    };
    for (const auto& field : fields) {
        auto absent = sampleRule();
        auto empty = sampleRule();
        (absent.*field.set)(OptString());
        (empty.*field.set)("");
        EXPECT_TRUE(absent.isEqual(empty)) << field.name;
        EXPECT_TRUE(absent.checkSameHash(empty)) << field.name;
        EXPECT_EQ(absent.computeHash(), empty.computeHash()) << field.name;
    }
}

TEST(CustomRuleTest, HashText)
{
    // Thirteen fields joined by "-": blocker, action, selector, filter, resources, loads,
    // domainType, filterSensitive, regularExpression, active, filterDomain, domains, filterInfo.
    // Here blocker 6, action 2, domainType 5, filterSensitive 1, regularExpression 7, active 0 and
    // filterInfo 4.
    EXPECT_EQ(sampleRule().computeHash(),
              "6-2-.ad-banner-^https?://ads\\.example\\.com-image,script-third-party-5-1-7-0-"
              "ads.example.com-example.com,*news.example-4");
    // Absent and empty texts print as the formatter's placeholder.
    EXPECT_EQ(CustomRule().computeHash(),
              "4-0-(null)-(null)-(null)-(null)-1-0-0-1-(null)-(null)-1");
    auto empty = sampleRule();
    empty.setSelector("");
    empty.setLoads(OptString());
    EXPECT_EQ(empty.computeHash(),
              "6-2-(null)-^https?://ads\\.example\\.com-image,script-(null)-5-1-7-0-"
              "ads.example.com-example.com,*news.example-4");
}

TEST(CustomRuleTest, RulesWhoseHashTextsCollideAreStillDifferent)
{
    // "a-b" then "c" and "a" then "b-c" both join to "a-b-c", yet checkSameHash compares the
    // fields themselves.
    CustomRule first;
    first.setSelector("a-b");
    first.setFilter("c");
    CustomRule second;
    second.setSelector("a");
    second.setFilter("b-c");
    EXPECT_EQ(first.computeHash(), second.computeHash());
    EXPECT_FALSE(first.checkSameHash(second));
}

TEST(CustomRuleTest, ValidateData)
{
    // An absent or empty text becomes absent; any other text, whitespace included, is kept as it
    // is.
    EXPECT_EQ(CustomRule::validateData(OptString()), OptString());
    EXPECT_EQ(CustomRule::validateData(""), OptString());
    EXPECT_EQ(CustomRule::validateData(" "), " ");
    EXPECT_EQ(CustomRule::validateData("a"), "a");
}

TEST(CustomRuleTest, ArchiveKeepsEveryField)
{
    // The round trip keeps absent, empty and non-empty text apart, shown on selector and ruleID.
    for (const OptString& text : {OptString(), OptString(""), OptString("x")}) {
        auto original = sampleRule();
        original.setSelector(text);
        original.setRuleID(text);
        const auto bytes = KeyedArchiver::archivedData(original);
        ASSERT_TRUE(bytes.has_value());
        const auto restored = KeyedUnarchiver::unarchivedObjectFromData<CustomRule>(*bytes);
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(fieldsOf(*restored), fieldsOf(original)) << text.value_or("(absent)");
    }
}

TEST(CustomRuleTest, ArchiveDecoding)
{
    // An archive naming only the class decodes with every number, date and text zero or absent,
    // not with the constructor's defaults: blocker, active and domainType are 0, and addDate is 0
    // rather than the clock.
    auto empty = PlistDictionary{{"$class", "CustomRule"}};
    const auto fromEmpty = KeyedUnarchiver::unarchivedObject<CustomRule>(PlistValue(empty));
    ASSERT_TRUE(fromEmpty.has_value());
    EXPECT_EQ(fieldsOf(*fromEmpty),
              std::make_tuple(OptString(), 0, 0, OptString(), OptString(), OptString(), OptString(),
                              0, 0.0, OptString(), OptString(), 0, 0.0, 0, 0, 0, OptString(),
                              OptString(), 0));

    // Each case changes one key of a valid archive to a value of the wrong plist type, and the
    // whole decode fails: an integer is not taken from text or a double, nor a date from text or
    // an integer.
    const struct {
        const char* name;
        const char* key;
        PlistValue value;
    } refused[] = {
        {"text as a number", "ruleName", PlistValue(1)},
        {"integer as text", "action", PlistValue("2")},
        {"integer as a double", "active", PlistValue(1.0)},
        {"date as text", "addDate", PlistValue("now")},
        {"date as an integer", "modDate", PlistValue(5)},
        {"another class", "$class", PlistValue("BlockerProfile")},
    };
    for (const auto& c : refused) {
        auto archive = archiveOf(sampleRule());
        archive.set(c.key, c.value);
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<CustomRule>(PlistValue(archive))) << c.name;
    }
}

TEST(CustomRuleTest, RuleRecordLayout)
{
    // The record holds fourteen values in this order and nothing else: no ruleID, profile, dates
    // or ruleType. The offset check proves the reader stops exactly at the end.
    qm::Serializer reader;
    reader.setupForReading(sampleRule().convertToData());
    EXPECT_EQ(reader.readString(), "Hide ads – إعلانات");
    EXPECT_EQ(reader.readInt(), 6);
    EXPECT_EQ(reader.readInt(), 2);
    EXPECT_EQ(reader.readString(), ".ad-banner");
    EXPECT_EQ(reader.readString(), "^https?://ads\\.example\\.com");
    EXPECT_EQ(reader.readString(), "image,script");
    EXPECT_EQ(reader.readString(), "third-party");
    EXPECT_EQ(reader.readInt(), 5);
    EXPECT_EQ(reader.readInt(), 1);
    EXPECT_EQ(reader.readInt(), 7);
    EXPECT_EQ(reader.readString(), "ads.example.com");
    EXPECT_EQ(reader.readInt(), 0);
    EXPECT_EQ(reader.readInt(), 4);
    EXPECT_EQ(reader.readString(), "example.com,*news.example");
    EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(reader.inputData()->size()));
    EXPECT_FALSE(reader.failed());
}

TEST(CustomRuleTest, RuleRecordReading)
{
    // Restoring takes the add date from the clock, sets modDate to 0 and ruleType to imported, and
    // leaves ruleID and the profile absent, since the record holds none of them. An absent loads
    // and an empty resources keep their difference, and writing the restored rule gives the same
    // bytes again.
    platform::ScopedClockOverride clock([] { return kRuleNow; });
    auto original = sampleRule();
    original.setLoads(OptString());
    original.setResources("");
    const auto record = original.convertToData();
    const auto restored = CustomRule::initWithData(record);
    ASSERT_TRUE(restored.has_value());

    auto expected = original.copy();
    expected.setRuleID(OptString());
    expected.setBlockerProfileID(OptString());
    expected.setAddDate(kRuleNow);
    expected.setModDate(0);
    expected.setRuleType(CustomRuleType::imported);
    EXPECT_EQ(fieldsOf(*restored), fieldsOf(expected));
    EXPECT_EQ(restored->convertToData(), record);

    // An empty record, an 8-byte prefix and one byte short of the full record are all refused, not
    // read as partial rules.
    for (const std::size_t length : {std::size_t{0}, std::size_t{8}, record.size() - 1}) {
        EXPECT_FALSE(CustomRule::initWithData(std::span(record.data(), length))) << length;
    }
}

TEST(CustomRuleTest, CloudRecord)
{
    CKRecord record("CustomRules", CKRecordID{"recordName", "DataZone"});
    const auto original = sampleRule();
    // Absent texts leave their key unset, so the reader must treat a missing key as an absent
    // text.
    const auto setText = [&](const char* key, const OptString& text) {
        if (text) {
            record.setObject(key, *text);
        }
    };
    setText("ruleID", original.ruleID());
    setText("selector", original.selector());
    setText("filter", original.filter());
    setText("resources", original.resources());
    setText("loads", original.loads());
    setText("blockerProfileID", original.blockerProfileID());
    setText("ruleName", original.ruleName());
    setText("filterDomain", original.filterDomain());
    setText("domains", original.domains());
    record.setObject("blocker", qm::rawValue(original.blocker()));
    record.setObject("action", qm::rawValue(original.action()));
    record.setObject("domainType", qm::rawValue(original.domainType()));
    record.setObject("filterSensitive", original.filterSensitive());
    record.setObject("regularExpression", original.regularExpression());
    record.setObject("ruleType", qm::rawValue(original.ruleType()));
    record.setObject("active", original.active());
    record.setObject("filterInfo", qm::rawValue(original.filterInfo()));
    // The reader takes modDate from the key "modData"; the sparse record below sets "modDate" and
    // its modDate stays 0.
    record.setObject("modData", original.modDate());
    record.setObject("addDate", original.addDate());
    record.setObject("blockerProfile", CKReference{CKRecordID{"elsewhere", "DataZone"}});
    // The record name and the blockerProfile reference do not affect the fields; ruleID and
    // blockerProfileID come from their own keys.
    EXPECT_EQ(fieldsOf(CustomRule::initWithRecord(record)), fieldsOf(original));

    CKRecord sparse("CustomRules", CKRecordID{"0a1b2c3d4e", "DataZone"});
    sparse.setObject("modDate", 1617189999.5);
    sparse.setObject("action", 5.0);
    const auto fromSparse = CustomRule::initWithRecord(sparse);
    // Missing keys give zero or absent values, not the constructor's defaults, and "action" is
    // read from the double 5.0 as 5, unlike the keyed archive, which refuses a double for an
    // integer.
    EXPECT_EQ(fieldsOf(fromSparse),
              std::make_tuple(OptString(), 0, 5, OptString(), OptString(), OptString(), OptString(),
                              0, 0.0, OptString(), OptString(), 0, 0.0, 0, 0, 0, OptString(),
                              OptString(), 0));
}

TEST(CustomRuleTest, PasteboardForm)
{
    // One type, the same for reading and writing.
    EXPECT_EQ(CustomRule::writableTypesForPasteboard(),
              std::vector<std::string_view>{"com.kestrelmoor.Quillmere.CustomRules"});
    EXPECT_EQ(CustomRule::readableTypesForPasteboard(), CustomRule::writableTypesForPasteboard());

    const auto original = sampleRule();
    const auto data = original.pasteboardPropertyListForType(CustomRule::kPasteboardType);
    ASSERT_TRUE(data.has_value());
    // The type passed in is not checked on reading; any type name decodes the data.
    const auto pasted = CustomRule::initWithPasteboardPropertyList(*data, "any type");
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(fieldsOf(*pasted), fieldsOf(original));
}

TEST(CustomRuleTest, PasteboardDataOtherThanOneRuleGivesNothing)
{
    // Each case must give nothing rather than a rule or a crash: bytes that are not a plist, the
    // wrong top-level value, more than one rule, a wrong or missing class, a field of the wrong
    // type, nesting deep enough to exhaust the stack if followed recursively, and arrays that grow
    // by repeating references.
    const auto archiveWith = [](const char* key, PlistValue value) {
        auto archive = archiveOf(sampleRule());
        archive.set(key, std::move(value));
        return *PlistValue(archive).toBinary();
    };
    const auto twoRules = [] {
        platform::PlistArray rules{KeyedArchiver::archivedValue(sampleRule()),
                                   KeyedArchiver::archivedValue(sampleRule())};
        return *PlistValue(rules).toBinary();
    };
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"no data", {}},
        {"not a property list", {'b', 'p', 'l', 'i', 's', 't'}},
        {"text", *PlistValue("rule").toBinary()},
        {"two rules", twoRules()},
        {"another class", archiveWith("$class", "BlockerProfile")},
        {"no class", archiveWith("$class", PlistValue(0))},
        {"a field of the wrong type", archiveWith("domains", PlistValue(Bytes{1}))},
        {"nested far past the stack", qm::test::deeplyNestedPlist(100'000)},
        {"self-multiplying arrays", qm::test::selfMultiplyingPlist(64)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(
            CustomRule::initWithPasteboardPropertyList(c.data, CustomRule::kPasteboardType))
            << c.name;
    }
}

TEST(CustomRuleTest, Description)
{
    auto rule = sampleRule();
    rule.setLoads(OptString());
    // The rule name and the add date appear twice, an absent text prints "(null)", dates print
    // with six decimals and enumerations as their raw numbers.
    EXPECT_EQ(rule.description(),
              "ruleName: Hide ads – إعلانات - ruleID: 0a1b2c3d4e - blocker: 6 - action: 2 - "
              "selector: .ad-banner - filter: ^https?://ads\\.example\\.com - resources: "
              "image,script - loads: (null) - domainType: 5 - addDate: 1617181920.750000 - "
              "blockerProfileID: defaultProfile - ruleName: Hide ads – إعلانات - "
              "filterSensitive: 1 - modDate: 1617189999.500000 - regularExpression: 7 - "
              "ruleType: 3 - active: 0 - filterDomain: ads.example.com - domains: "
              "example.com,*news.example - filterInfo: 4 - addDate: 1617181920.750000");
}

} // namespace
