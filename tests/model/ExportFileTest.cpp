/*
 * Exercises the export formats: the binary profile file and rules file that ExportFile writes and
 * Serializer reads back, the JSON rule list, and the classification and parsing of arbitrary
 * bytes. Writers are checked against a golden byte table and against field-by-field Serializer
 * reads. Parsers get both ExportFile output and hand-made files from the test support code, so
 * headers, counts, versions and records can be varied one at a time. Each parse goes through a
 * ParseRequest that names the exported profile, the file type asked for, the banner version and
 * whether secure rules can be kept. The stored and requested types must agree.
 */
#include "model/ExportFile.h"

#include "model/Generator.h"
#include "model/Serializer.h"
#include "support/Bytes.h"
#include "support/ExportFileSamples.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::BlockerAction;
using qm::Bytes;
using qm::CustomRulePtr;
using qm::ExportFile;
using qm::FileClassification;
using qm::FileOption;
using qm::ParsedImport;
using qm::ParseRequest;
using qm::Serializer;

// Profile ID that the parse requests hand over; parsed rules take it as their blockerProfileID,
// and the fixed rule IDs are derived from it.
constexpr char kExportedProfile[] = "0a1b2c3d4e";
// File-type values as classify reports them: -1 for anything unrecognised, then profile file,
// rules file and JSON rule list.
constexpr std::int64_t kInvalid = -1;
constexpr std::int64_t kProfileFile = 1;
constexpr std::int64_t kRulesFile = 2;
constexpr std::int64_t kRuleList = 3;
// Magic (18 bytes), version (14 bytes) and file type (8 bytes).
constexpr std::size_t kHeaderSize = 40;

using qmtest::bytesOf;

// Hexadecimal digits; blanks are skipped.
Bytes hex(std::string_view digits)
{
    Bytes bytes;
    std::string pair;
    for (const char digit : digits) {
        if (digit == ' ') {
            continue;
        }
        // Digits collect in pair until there are two, so an odd digit at the end never reaches two
        // and is dropped.
        pair += digit;
        if (pair.size() == 2) {
            // Base 16: "6a" gives 106.
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
            pair.clear();
        }
    }
    return bytes;
}

ParseRequest request(std::int64_t fileType, bool bannerVersion = true, bool safariServices = true)
{
    // The arguments are reordered into the struct's field order: profile, secure-rule support,
    // file type, banner version. The defaults ask for a 1.0.2 banner read with secure rules kept.
    return ParseRequest{kExportedProfile, safariServices, fileType, bannerVersion};
}

// The rules of a parse that must have given rules.
std::vector<CustomRulePtr> rulesOf(const std::optional<ParsedImport>& parsed)
{
    // EXPECT rather than ASSERT, so the caller carries on with an empty vector and reports its own
    // mismatches.
    EXPECT_TRUE(parsed && parsed->customRules);
    return parsed && parsed->customRules ? *parsed->customRules : std::vector<CustomRulePtr>{};
}

std::vector<std::string> ruleNamesOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::string> names;
    for (const auto& rule : rules) {
        names.push_back(rule->ruleName().value_or("<none>"));
    }
    return names;
}

std::vector<std::int64_t> actionsOf(const std::vector<CustomRulePtr>& rules)
{
    std::vector<std::int64_t> actions;
    for (const auto& rule : rules) {
        actions.push_back(qm::rawValue(rule->action()));
    }
    return actions;
}

std::vector<CustomRulePtr> rulesOfActions(std::initializer_list<std::int64_t> actions)
{
    std::vector<CustomRulePtr> rules;
    for (const auto action : actions) {
        // Each rule is named after its action, for example "action 7", so rules of different
        // actions stay apart.
        rules.push_back(qmtest::sampleRule(static_cast<BlockerAction>(action),
                                           "action " + std::to_string(action)));
    }
    return rules;
}

TEST(ExportFileTest, ProfileFileOfAProfileWithoutRulesIsTheGolden162Bytes)
{
    // Worked size: magic 8+10, version 8+6 and type 8 make the 40-byte header. The record's 8-byte
    // length plus its 106 bytes (name 8+2, then twelve 8-byte numbers) reach 154, and the 8-byte
    // rule count reaches 162. Each string carries a trailing zero that its length counts.
    const Bytes expected = hex("0000000a00000000 5175696c6c6d65726500" // "Quillmere"
                               "0000000600000000 312e302e3200"         // "1.0.2"
                               "0000000100000000"                      // file type 1
                               "0000006a00000000"                      // a record of 106 bytes:
                               "0000000200000000 4100"                 // the name "A",
                               "0000000100000000 0000000200000000 0000000300000000"
                               "0000000400000000 0000000500000000 0000000600000000"
                               "0000000700000000 0000000800000000 0000000900000000"
                               "0000000a00000000 0000000b00000000 0000000c00000000"
                               "0000000000000000"); // no rules
    // numberedProfile gives the twelve settings the values 1 to 12 that the table lists.
    const auto file = ExportFile::profileFile(qmtest::numberedProfile("A"), {});
    EXPECT_EQ(file.size(), 162u);
    EXPECT_EQ(file, expected);
}

TEST(ExportFileTest, RulesFileHoldsEachRecordInADataFieldOfItsOwnInOrder)
{
    const auto rules = qmtest::sampleRules();
    const auto file = ExportFile::customRulesFile(rules);

    // After the header the offset must be exactly 40, followed by a count of 3 and one data field
    // per rule.
    Serializer reader;
    reader.setupForReading(file);
    EXPECT_EQ(reader.readString(), "Quillmere");
    EXPECT_EQ(reader.readString(), "1.0.2");
    EXPECT_EQ(reader.readInt(), kRulesFile);
    EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(kHeaderSize));
    EXPECT_EQ(reader.readInt(), 3);
    for (const auto& rule : rules) {
        // Each rule is wrapped twice: the outer data field holds only the inner one, so it is the
        // record plus the inner 8-byte length.
        const auto outer = reader.readData();
        Serializer inner;
        inner.setupForReading(outer);
        const auto record = inner.readData();
        EXPECT_EQ(outer.size(), record.size() + 8);
        EXPECT_EQ(record, rule->convertToData());
    }
    EXPECT_FALSE(reader.failed());
    // The offset landing on the file size shows that nothing follows the last rule.
    EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(file.size()));
}

TEST(ExportFileTest, RuleListIsTheRulesObjectsAsPrettyJson)
{
    const auto rules = qmtest::sampleRules();
    const auto text = ExportFile::contentBlockerList(rules);
    auto expected = json::array();
    for (const auto& rule : rules) {
        expected.push_back(rule->convertToSafariData2());
    }
    EXPECT_EQ(json::parse(text), expected);
    EXPECT_EQ(text, expected.dump(2)) << "pretty-printed, two spaces a level";
    // No rules still give a valid, empty array.
    EXPECT_EQ(json::parse(ExportFile::contentBlockerList({})), json::array());
}

TEST(ExportFileTest, RuleListReplacesInvalidUtf8)
{
    auto rule = qmtest::sampleRule(BlockerAction::hideContent, "Hide");
    // The literal is split so that \xff is not read together with the b as one longer hex escape.
    rule->setSelector("a\xff"
                      "b");
    const auto text = ExportFile::contentBlockerList({rule});
    const auto list = json::parse(text);
    // The stray 0xff byte comes back as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(list.at(0).at("action").at("selector"), "a\xEF\xBF\xBD"
                                                      "b");
}

TEST(ExportFileTest, FileDataByOption)
{
    const auto profile = qmtest::numberedProfile("Work");
    const auto rules = qmtest::sampleRules();
    const auto list = ExportFile::contentBlockerList(rules);
    EXPECT_EQ(ExportFile::fileData(FileOption::profileWithCustomRules, profile, rules),
              ExportFile::profileFile(profile, rules));
    EXPECT_EQ(ExportFile::fileData(FileOption::customRules, profile, rules),
              ExportFile::customRulesFile(rules));
    // A rule list comes out as the bytes of its JSON text.
    EXPECT_EQ(ExportFile::fileData(FileOption::contentBlockerList, profile, rules), bytesOf(list));
    // 0 and 4 lie just outside the three options and -1 is negative; each gives no data at all.
    for (const auto option : {0, 4, -1}) {
        EXPECT_FALSE(ExportFile::fileData(static_cast<FileOption>(option), profile, rules))
            << option;
    }
}

struct ClassificationCase {
    std::string name;
    Bytes file;
    FileClassification expected;
};

TEST(ExportFileTest, Classification)
{
    // In every case here a rule list has no banner version; only binary 1.0.2 files have one.
    const FileClassification invalid{kInvalid, false};
    const FileClassification ruleList{kRuleList, false};
    const auto profileFile = ExportFile::profileFile(qmtest::numberedProfile("A"), {});
    const std::string rule = R"({"action": {"type": "block"}, "trigger": {"url-filter": "x"}})";
    std::string deep = "[" + rule + ", ";
    std::string deepClosing = "]";
    // Opens kMaxJsonDepth - 1 arrays inside the outer one, so the arrays nest exactly
    // kMaxJsonDepth deep; the case after it adds one more pair.
    for (std::size_t level = 1; level < ExportFile::kMaxJsonDepth; ++level) {
        deep += "[";
        deepClosing += "]";
    }
    // Nine bytes end inside the magic, and 28 ends inside the version, which spans bytes 18 to 31.
    // A rule list qualifies when its first element is an object with action and trigger keys,
    // whatever their values, and only when the JSON is complete with nothing after it.
    std::vector<ClassificationCase> cases = {
        {"nine bytes", Bytes(profileFile.begin(), profileFile.begin() + 9), invalid},
        {"cut in the version", Bytes(profileFile.begin(), profileFile.begin() + 28), invalid},
        {"rule list", bytesOf("[" + rule + "]"), ruleList},
        {"rule list of odd values", bytesOf(R"([{"trigger": 1, "action": null}, 2, "x"])"),
         ruleList},
        {"rule list as deep as allowed", bytesOf(deep + deepClosing), ruleList},
        {"rule list one level too deep", bytesOf(deep + "[" + deepClosing + "]"), invalid},
        {"empty list", bytesOf("[]        "), invalid},
        {"object", bytesOf(R"({"action": {}, "trigger": {}})"), invalid},
        {"list of a number", bytesOf("[1]       "), invalid},
        {"first element without action", bytesOf(R"([{"trigger": {}}, )" + rule + "]"), invalid},
        {"keys one level down", bytesOf(R"([{"rule": {"action": {}, "trigger": {}}}])"), invalid},
        {"list followed by garbage", bytesOf("[" + rule + "] x"), invalid},
        {"list cut short", bytesOf("[" + rule + ", {"), invalid},
        {"garbage", bytesOf("not a file of any kind"), invalid},
        {"another magic", qmtest::handMadeExportFile("1.0.2", 2, std::nullopt, 0, {}), invalid},
    };
    // The magic of the hand-made file above is right: spoil it.
    cases.back().file[8 + 8] = 'f';
    // Every pairing of version and stored type: only 1.0.1 and 1.0.2 with types 1 or 2 are known,
    // and only 1.0.2 carries the banner version. For example, "1.0.1 type 2" gives {2, false}, and
    // type 3 in a binary header is refused.
    for (const auto version : {"1.0.1", "1.0.2", "1.0.3"}) {
        for (const auto storedType : {1, 2, 3}) {
            const bool known = std::string_view(version) != "1.0.3" && storedType != 3;
            cases.push_back(
                {std::string(version) + " type " + std::to_string(storedType),
                 qmtest::handMadeExportFile(version, storedType, std::nullopt, 0, {}),
                 known ? FileClassification{storedType, std::string_view(version) == "1.0.2"}
                       : invalid});
        }
    }
    for (const auto& [name, file, expected] : cases) {
        const auto classified = ExportFile::classify(file);
        // The fields are compared one by one, so a failure names which one differs.
        EXPECT_EQ(classified.fileType, expected.fileType) << name;
        EXPECT_EQ(classified.bannerVersion, expected.bannerVersion) << name;
    }
}

TEST(ExportFileTest, ProfileFileParsesIntoTheProfileAndItsRules)
{
    const auto rules = qmtest::sampleRules();
    // Written and parsed in one go with the default request: type 1, banner version, secure rules
    // kept.
    const auto parsed = ExportFile::parse(
        ExportFile::profileFile(qmtest::numberedProfile("Work"), rules), request(kProfileFile));
    ASSERT_TRUE(parsed && parsed->profile);
    const auto& profile = *parsed->profile;
    EXPECT_EQ(profile.name(), "Work");
    // The parsed profile comes back without a blockerProfileID.
    EXPECT_FALSE(profile.blockerProfileID());
    EXPECT_EQ(profile.atAds(), 1);
    EXPECT_EQ(profile.wrStylesheets(), 10);
    EXPECT_EQ(profile.smBanner(), 11);
    EXPECT_EQ(profile.smBannerHide(), 12);
    const auto read = rulesOf(parsed);
    ASSERT_EQ(read.size(), rules.size());
    for (std::size_t index = 0; index < rules.size(); ++index) {
        SCOPED_TRACE(index);
        // Each read rule keeps its content and name but belongs to the requesting profile, counts
        // as imported and has an ID.
        EXPECT_TRUE(read[index]->checkSameHash(*rules[index]));
        EXPECT_EQ(read[index]->ruleName(), rules[index]->ruleName());
        EXPECT_EQ(read[index]->blockerProfileID(), kExportedProfile);
        EXPECT_EQ(read[index]->ruleType(), qm::CustomRuleType::imported);
        ASSERT_TRUE(read[index]->ruleID());
    }
    // The third rule gets the fixed identifier that Generator derives from blockWebsites and the
    // requested profile, not a random one.
    EXPECT_EQ(read[2]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, kExportedProfile));
    EXPECT_EQ(parsed->unreadableElements, 0u);
}

struct ProfileVersionCase {
    std::string name;
    Bytes profileRecord;
    bool bannerVersion;
    std::optional<std::int64_t> smBanner; // nothing: the parse fails
};

TEST(ExportFileTest, ProfileRecordByFormatVersion)
{
    const auto profile = qmtest::numberedProfile("Old");
    // The same profile, once as the current record and once as the shorter record written before
    // the banner settings.
    const auto withBanners = profile.convertToData();
    const auto withoutBanners = qmtest::profileRecordBeforeBanners(profile);
    // Reading without banners stops before the banner fields, so smBanner stays 0 even where the
    // record holds 11. Reading with banners from the short record runs out of bytes and fails.
    // wrStylesheets, which comes before the banners, reads 10 in every successful case.
    const std::vector<ProfileVersionCase> cases = {
        {"1.0.2 read as 1.0.2", withBanners, true, 11},
        {"1.0.1 read as 1.0.1", withoutBanners, false, 0},
        {"1.0.2 read as 1.0.1", withBanners, false, 0},
        {"1.0.1 read as 1.0.2: the record is short", withoutBanners, true, std::nullopt},
    };
    const auto rules = qmtest::sampleRules();
    for (const auto& [name, record, bannerVersion, smBanner] : cases) {
        SCOPED_TRACE(name);
        // The header's version follows the case, while the record inside may be either form.
        const auto file = qmtest::handMadeExportFile(bannerVersion ? "1.0.2" : "1.0.1", 1, record,
                                                     3, qmtest::ruleElements(rules));
        const auto parsed = ExportFile::parse(file, request(kProfileFile, bannerVersion));
        ASSERT_TRUE(parsed);
        if (!smBanner) {
            EXPECT_TRUE(parsed->failed());
            continue;
        }
        ASSERT_TRUE(parsed->profile);
        EXPECT_EQ(parsed->profile->wrStylesheets(), 10);
        EXPECT_EQ(parsed->profile->smBanner(), *smBanner);
        EXPECT_EQ(rulesOf(parsed).size(), 3u);
    }
}

struct RulesParseCase {
    std::string name;
    Bytes file;
    ParseRequest request;
    std::optional<std::vector<std::int64_t>> actions; // nothing: the parse fails
    // Rules left out as unusable, and counted.
    std::size_t leftOut = 0;
};

TEST(ExportFileTest, RulesFileParse)
{
    // Two double-wrapped rule records, of actions 1 and 2.
    const auto elements = qmtest::ruleElements(rulesOfActions({1, 2}));
    auto cutInner = elements[1];
    // Cuts the second element one byte short.
    cutInner.resize(cutInner.size() - 1);
    const auto outerOnly = [](Bytes element) {
        // Removes the first 8 bytes, the outer length, leaving the record wrapped only once.
        element.erase(element.begin(), element.begin() + 8);
        return element;
    };
    const auto& f = qmtest::handMadeExportFile;
    // Counts beyond the elements, an absurd count, a stored type other than the one asked for, and
    // broken wrapping all fail. Secure actions 7 and 8 are dropped without being counted when the
    // request lacks the services. Unknown actions 0 and 9 are dropped and counted.
    const std::vector<RulesParseCase> cases = {
        {"two rules", f("1.0.2", 2, std::nullopt, 2, elements), request(kRulesFile),
         std::vector<std::int64_t>{1, 2}},
        {"no rules", f("1.0.2", 2, std::nullopt, 0, {}), request(kRulesFile),
         std::vector<std::int64_t>{}},
        {"version 1.0.1", f("1.0.1", 2, std::nullopt, 2, elements), request(kRulesFile, false),
         std::vector<std::int64_t>{1, 2}},
        {"count beyond the elements", f("1.0.2", 2, std::nullopt, 3, elements), request(kRulesFile),
         std::nullopt},
        {"count 0xFFFFFFFF", f("1.0.2", 2, std::nullopt, 0xFFFFFFFF, elements), request(kRulesFile),
         std::nullopt},
        {"stored 2, asked 1", f("1.0.2", 2, std::nullopt, 2, elements), request(kProfileFile),
         std::nullopt},
        {"stored 1, asked 2", f("1.0.2", 1, qm::BlockerProfile().convertToData(), 2, elements),
         request(kRulesFile), std::nullopt},
        {"stored 3, asked 2", f("1.0.2", 3, std::nullopt, 2, elements), request(kRulesFile),
         std::nullopt},
        {"inner record cut", f("1.0.2", 2, std::nullopt, 2, {elements[0], cutInner}),
         request(kRulesFile), std::nullopt},
        {"record not wrapped twice", f("1.0.2", 2, std::nullopt, 1, {outerOnly(elements[0])}),
         request(kRulesFile), std::nullopt},
        {"secure rules without the services",
         f("1.0.2", 2, std::nullopt, 3, qmtest::ruleElements(rulesOfActions({1, 7, 8}))),
         request(kRulesFile, true, false), std::vector<std::int64_t>{1}},
        {"secure rules with the services",
         f("1.0.2", 2, std::nullopt, 3, qmtest::ruleElements(rulesOfActions({1, 7, 8}))),
         request(kRulesFile, true, true), std::vector<std::int64_t>{1, 7, 8}},
        {"actions 0 and 9 left out",
         f("1.0.2", 2, std::nullopt, 3, qmtest::ruleElements(rulesOfActions({0, 2, 9}))),
         request(kRulesFile), std::vector<std::int64_t>{2}, 2},
    };
    for (const auto& [name, file, parseRequest, actions, leftOut] : cases) {
        SCOPED_TRACE(name);
        const auto parsed = ExportFile::parse(file, parseRequest);
        // A failed parse still returns a result, with failed() set and no profile.
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(parsed->profile);
        if (!actions) {
            EXPECT_TRUE(parsed->failed());
            continue;
        }
        EXPECT_EQ(actionsOf(rulesOf(parsed)), *actions);
        EXPECT_EQ(parsed->unreadableElements, leftOut);
    }
}

// Elements that are no rules, and rules of an action type this application
// does not know, are left out and counted.
TEST(ExportFileTest, RuleListParseSkipsAndCountsElementsThatAreNotRules)
{
    // Of the five elements, the numeric type, the bare string and the unknown type count as
    // unreadable. That leaves block as action 1 and css-display-none as action 2.
    const auto list = bytesOf(R"([
        {"action": {"type": "block"}, "trigger": {"url-filter": "ads"}},
        {"action": {"type": 5}, "trigger": {}},
        "not a rule",
        {"action": {"type": "css-display-none", "selector": ".ad"}, "trigger": {"url-filter": ".*"}},
        {"action": {"type": "unknown"}, "trigger": {"url-filter": "x"}}
    ])");
    const auto parsed = ExportFile::parse(list, request(kRuleList, false, false));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->profile);
    const auto rules = rulesOf(parsed);
    EXPECT_EQ(actionsOf(rules), (std::vector<std::int64_t>{1, 2}));
    // Rules read from a list have no names of their own and get the default name.
    EXPECT_EQ(ruleNamesOf(rules), (std::vector<std::string>{"New Custom Rule", "New Custom Rule"}));
    EXPECT_EQ(rules[1]->selector(), ".ad");
    EXPECT_EQ(rules[1]->blockerProfileID(), kExportedProfile);
    EXPECT_EQ(parsed->unreadableElements, 3u);
}

TEST(ExportFileTest, RuleListParseRefusesWhatIsNoListOrTooLong)
{
    std::string tooLong = "[";
    // The index runs from 0 to kMaxListElements inclusive, one element more than allowed.
    for (std::size_t index = 0; index <= ExportFile::kMaxListElements; ++index) {
        tooLong += index == 0 ? "0" : ",0";
    }
    tooLong += "]";
    // Each text fails: an object, malformed JSON, a bare number, a list that is too long, and a
    // list whose only element has values of the wrong kinds.
    for (const auto& text :
         {std::string(R"({"action": {}, "trigger": {}})"), std::string("[} "), std::string("12"),
          tooLong,
          // No element reads as a rule.
          std::string(R"([{"trigger":{"url-filter":5},"action":{"type":["block"]}}])")}) {
        const auto parsed = ExportFile::parse(bytesOf(text), request(kRuleList));
        ASSERT_TRUE(parsed) << text.substr(0, 20);
        EXPECT_TRUE(parsed->failed()) << text.substr(0, 20);
    }
    // Classify refuses "[]", yet parsing it as a rule list succeeds with no rules.
    const auto empty = ExportFile::parse(bytesOf("[]"), request(kRuleList));
    EXPECT_TRUE(rulesOf(empty).empty());
}

TEST(ExportFileTest, ParseOfAnotherTypeGetsNoReply)
{
    const auto file = ExportFile::customRulesFile(qmtest::sampleRules());
    // Types outside 1 to 3 give no result at all. A known type that does not match the file gives
    // a failed result instead.
    for (const auto fileType : {-1, 0, 4, 1000}) {
        EXPECT_FALSE(ExportFile::parse(file, request(fileType))) << fileType;
    }
}

// Every prefix of an export file: the header decides the classification; the
// parse fails until the whole file is there.
TEST(ExportFileTest, EveryPrefixOfAFile)
{
    const auto rules = qmtest::sampleRules();
    const std::vector<std::pair<std::int64_t, Bytes>> files = {
        {kProfileFile, ExportFile::profileFile(qmtest::numberedProfile("P"), rules)},
        {kRulesFile, ExportFile::customRulesFile(rules)},
    };
    for (const auto& [fileType, file] : files) {
        // Sizes run from 0 to the full length inclusive. Below 40 bytes the header is incomplete
        // and the file classifies as invalid; from 40 on it reports the stored type with the
        // banner version. The parse fails for every size short of the whole file.
        for (std::size_t size = 0; size <= file.size(); ++size) {
            SCOPED_TRACE(std::to_string(fileType) + " cut at " + std::to_string(size));
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
            const auto classified = ExportFile::classify(prefix);
            const auto expected = size < kHeaderSize ? FileClassification{kInvalid, false}
                                                     : FileClassification{fileType, true};
            EXPECT_EQ(classified, expected);
            const auto parsed = ExportFile::parse(prefix, request(fileType));
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->failed(), size < file.size());
        }
    }
}

struct WebsitesCase {
    std::string name;
    std::string text;
    std::optional<std::vector<std::string>> lines;
};

TEST(ExportFileTest, WebsiteListLinesLastFirst)
{
    using Lines = std::vector<std::string>;
    // Text is split at each line feed only, and the lines come back in reverse order. A carriage
    // return stays on its line, and a final line feed adds an empty first line. Empty text gives
    // nothing, and text that is not UTF-8 gives an empty list.
    const std::vector<WebsitesCase> cases = {
        {"three lines", "a\nb\nc", Lines{"c", "b", "a"}},
        {"final line feed", "a\nb\nc\n", Lines{"", "c", "b", "a"}},
        {"CR LF", "a\r\nb\r\nc", Lines{"c", "b\r", "a\r"}},
        {"blank lines stay", " a \n\nb", Lines{"b", "", " a "}},
        {"one line feed", "\n", Lines{"", ""}},
        {"empty", "", std::nullopt},
        {"not UTF-8", "a\n\xff\n", Lines{}},
    };
    for (const auto& [name, text, lines] : cases) {
        EXPECT_EQ(ExportFile::splitWebsites(text), lines) << name;
    }
}

} // namespace

namespace {

// A profile's rules exported as a rule list read back as rules that export
// the same list: the website lists as the rules of their actions (one with
// a resource kind as a content rule), the patterns as patterns. Two rules of
// one website action fold into one.
TEST(ExportFileTest, AnExportedRuleListParsesBackToTheSameList)
{
    auto rules = qmtest::sampleRules();
    for (const auto action : {BlockerAction::blockWebsites, BlockerAction::allowWebsites,
                              BlockerAction::secureWebsites, BlockerAction::blockContent}) {
        // Empty name, filter .* and no resource or load limits. The domain type decides whether
        // the domains are exported as websites or as patterns.
        auto rule = qmtest::sampleRule(action, "");
        rule->setFilter(".*");
        rule->setResources(std::nullopt);
        rule->setLoads(std::nullopt);
        rule->setDomainType(action == BlockerAction::blockContent
                                ? qm::BlockerDomainType::specifiedPatterns
                                : qm::BlockerDomainType::specifiedWebsites);
        rules.push_back(std::move(rule));
    }
    const auto list = ExportFile::contentBlockerList(rules);
    const auto parsed = rulesOf(ExportFile::parse(bytesOf(list), request(kRuleList)));
    // Exporting what was read reproduces the text byte for byte.
    EXPECT_EQ(ExportFile::contentBlockerList(parsed), list);
    // Seven rules in, seven rules out. Index 3 is action 5, with the fixed per-profile identifier
    // of blockWebsites and the original's domains.
    ASSERT_EQ(actionsOf(parsed), (std::vector<std::int64_t>{2, 1, 1, 5, 3, 7, 1}));
    EXPECT_EQ(parsed[3]->ruleID(),
              qm::Generator::customRuleID(BlockerAction::blockWebsites, kExportedProfile));
    EXPECT_EQ(parsed[3]->domains(), rules[3]->domains());

    // A copy of element 3, limited to c.example, gives two elements of one website action. The
    // parse merges them, so the count stays the same and c.example goes in front of the original
    // domains.
    auto twice = json::parse(list);
    twice.push_back(twice[3]);
    twice.back()["trigger"]["if-top-url"] = json::array({"^[^:]+://+c\\.example[:/]"});
    const auto folded = rulesOf(ExportFile::parse(bytesOf(twice.dump()), request(kRuleList)));
    ASSERT_EQ(folded.size(), parsed.size());
    EXPECT_EQ(folded[3]->domains(), "c.example," + *rules[3]->domains());
}

TEST(ExportFileTest, ARuleListLeavesOutSecureRulesWhereTheBrowserCannotSecure)
{
    // The secure rule (8) is kept only when the request says secure rules are supported. The other
    // rule (2) is kept either way, and the order follows the list.
    auto secure = qmtest::sampleRule(BlockerAction::secureContent, "");
    const auto list = bytesOf(ExportFile::contentBlockerList({secure, qmtest::sampleRules()[0]}));
    EXPECT_EQ(actionsOf(rulesOf(ExportFile::parse(list, request(kRuleList, false, false)))),
              std::vector<std::int64_t>{2});
    EXPECT_EQ(actionsOf(rulesOf(ExportFile::parse(list, request(kRuleList, false, true)))),
              (std::vector<std::int64_t>{8, 2}));
}

} // namespace
