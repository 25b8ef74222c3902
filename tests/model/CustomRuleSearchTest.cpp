/*
 * Tests that CustomRuleSearch turns a CustomRule into one searchable text: the English description
 * words joined by single spaces, one space, then the whole Arabic description passed through
 * qm::normalizeString, with the rule and profile identifiers copied across. ruleOf builds a rule
 * from a SearchFields with fixed identifiers, and expectDescriptions rebuilds the expected text
 * from word lists and compares it, so each case only lists words. Further tests cover cut overlong
 * fields, the script of the Arabic half, an Arabic interface language and the two half builders
 * used alone.
 */
#include "model/CustomRuleSearch.h"

#include "model/ContentRuleSyntax.h"
#include "model/CustomRule.h"
#include "model/TextTransforms.h"
#include "platform/System.h"

#include <gtest/gtest.h>

namespace {

using qm::CustomRule;
using qm::CustomRuleSearch;
using qm::OptString;
using Words = std::vector<std::string>;

// Inputs for ruleOf with the defaults every case starts from; the last case of
// DescriptionsOfEveryAction shows that these defaults alone describe a Block Content rule with
// "Contains", every resource kind, both loads and "The Specified websites".
struct SearchFields {
    OptString ruleName{};
    std::int64_t action = 1;
    OptString selector{};
    OptString filter{};
    OptString resources{};
    OptString loads{};
    OptString domains{};
    std::int64_t domainType = 1;
    std::int64_t filterInfo = 1;
    std::int64_t regularExpression = 0;
    std::int64_t filterSensitive = 0;
    std::int64_t active = 1;
};

// Integers are cast straight to the enumerations, so values outside the named ones (action 0,
// domainType 4 or 5) can be described too; the fixed identifiers are the ones expectDescriptions
// checks.
CustomRule ruleOf(const SearchFields& f)
{
    CustomRule rule;
    rule.setRuleID("0123456789");
    rule.setBlockerProfileID("defaultProfile");
    rule.setRuleName(f.ruleName);
    rule.setAction(static_cast<qm::BlockerAction>(f.action));
    rule.setSelector(f.selector);
    rule.setFilter(f.filter);
    rule.setResources(f.resources);
    rule.setLoads(f.loads);
    rule.setDomains(f.domains);
    rule.setDomainType(static_cast<qm::BlockerDomainType>(f.domainType));
    rule.setFilterInfo(static_cast<qm::FilterInfo>(f.filterInfo));
    rule.setRegularExpression(f.regularExpression);
    rule.setFilterSensitive(f.filterSensitive);
    rule.setActive(f.active);
    return rule;
}

// A space goes before every word but the first, found by address, so a repeated word still gets
// its space; an empty word keeps its place, so {"a", "", "b"} gives "a  b" with two spaces.
std::string joined(const Words& words)
{
    std::string text;
    for (const auto& word : words) {
        text += (&word == &words.front() ? "" : " ") + word;
    }
    return text;
}

struct SearchCase {
    const char* name;
    SearchFields fields;
    Words english;
    Words arabic; // before normalisation
};

// The Arabic words are joined first and normalised as one string, so the check fails wherever the
// search text differs from normalising the whole Arabic description at once.
void expectDescriptions(const SearchCase& c)
{
    const auto rule = ruleOf(c.fields);
    const auto search = CustomRuleSearch::initWithCustomRule(rule);
    EXPECT_EQ(search.content(), joined(c.english) + " " + qm::normalizeString(joined(c.arabic)))
        << c.name;
    EXPECT_EQ(search.ruleID(), "0123456789") << c.name;
    EXPECT_EQ(search.blockerProfileID(), "defaultProfile") << c.name;
}

// Listed after "Resources" when the resource list is empty or absent; the Arabic list matches the
// English one index by index.
const Words kAllResourcesEnglish = {"All",    "Document", "Font",   "Image",       "Media",
                                    "Pop-up", "Raw",      "Script", "Style Sheet", "SVG"};
const Words kAllResourcesArabic = {"الكل",       "صفحة", "خط",     "صورة",       "وسيلة إعلام",
                                   "إطار منبثق", "خام",  "مخطوطة", "صفحة أنماط", "إس ڤي جي"};

// Flattens the parts in the order given, keeping duplicates.
Words concat(std::initializer_list<Words> parts)
{
    Words words;
    for (const auto& part : parts) {
        words.insert(words.end(), part.begin(), part.end());
    }
    return words;
}

TEST(CustomRuleSearchTest, DescriptionsOfEveryAction)
{
    // Domains are split on commas: a leading "*" gives "Include Subdomains" and is dropped from
    // the name, an entry without it gives "Exclude Subdomains", and the empty entry in
    // "*a.example,,b.example" adds no word. filterInfo 2 reads "Starts with" and 3 "Ends with",
    // and 4 adds no word after "Details". An unknown resource such as "bogus" is dropped, kinds
    // keep their stored order, and a list naming all nine kinds, like both loads, still reads
    // "All". domainType 2 and 3 add their own phrase after "Apply On"; 4 and 5 add none.
    const SearchCase cases[] = {
        {"block content, default kinds, websites",
         {.ruleName = "Block trackers",
          .filter = "^https?://t\\.example/",
          .resources = "",
          .domains = "*a.example,,b.example",
          .filterInfo = 2,
          .regularExpression = 1,
          .filterSensitive = 1},
         concat({{"Block trackers", "Type", "Block Content", "^https?://t\\.example/",
                  "Filter Selector", "Details", "Starts with", "Regular Expression",
                  "Case Sensitive", "Resources"},
                 kAllResourcesEnglish,
                 {"Loads", "All", "First Party", "Third Party", "Websites", "Include Subdomains",
                  "a.example", "Exclude Subdomains", "b.example", "Enabled", "Apply On",
                  "The Specified websites"}}),
         concat(
             {{"Block trackers", "النوع", "حظر محتوى", "^https?://t\\.example/",
               "الفلتر محدد العنصر", "التفاصيل", "يبدأ ب", "صيغة عادية", "الحروف حساسة", "الموارد"},
              kAllResourcesArabic,
              {"التحميل", "الكل", "الطرف الأول", "الطرف الثالث", "المواقع",
               "يتضمن النطاقات الفرعية", "a.example", "لا يتضمن النطاقات الفرعية", "b.example",
               "مفعّل", "طبق على", "المواقع المحددة"}})},
        {"hide content, empty selector, new rule name",
         {.ruleName = "New Custom Rule",
          .action = 2,
          .selector = "",
          .filter = ".*",
          .resources = "image",
          .loads = "first-party",
          .domainType = 3,
          .active = 0},
         {"New Custom Rule", "Type", "Hide Content", "Selector", "Disabled", "Apply On",
          "All websites"},
         {"قاعدة مخصصة جديدة", "النوع", "إخفاء محتوى", "محدد العنصر", "", "موقّف", "طبق على",
          "كل المواقع"}},
        {"strip cookies, both loads",
         {.ruleName = "Cookies",
          .action = 4,
          .filter = "x",
          .resources = "image",
          .loads = "first-party,third-party",
          .domains = "c.example",
          .domainType = 2},
         {"Cookies", "Type", "Strip Cookies", "Loads", "All", "First Party", "Third Party",
          "Websites", "Exclude Subdomains", "c.example", "Enabled", "Apply On",
          "All except the specified websites"},
         {"Cookies", "النوع", "حذف كوكيز", "التحميل", "الكل", "الطرف الأول", "الطرف الثالث",
          "المواقع", "لا يتضمن النطاقات الفرعية", "c.example", "مفعّل", "طبق على",
          "كل المواقع بإستثناء المواقع المحددة"}},
        {"block websites",
         {.ruleName = "Sites",
          .action = 5,
          .filter = ".*",
          .resources = "image",
          .loads = "third-party",
          .domains = "*d.example",
          .filterSensitive = 1},
         {"Sites", "Type", "Block Websites", "Websites", "Include Subdomains", "d.example",
          "Enabled"},
         {"Sites", "النوع", "حظر مواقع", "المواقع", "يتضمن النطاقات الفرعية", "d.example", "مفعّل"}},
        {"allow content, specific kinds, patterns",
         {.ruleName = "Allow",
          .action = 6,
          .selector = ".keep",
          .filter = "cdn",
          .resources = "image,bogus,script,svg-document",
          .loads = "third-party",
          .domains = "",
          .domainType = 4,
          .filterInfo = 3},
         {"Allow", "Type", "Allow Content", "Filter Selector", "cdn", ".keep", "Details",
          "Ends with", "Resources", "Specific", "Image", "Script", "SVG", "Loads", "Specific",
          "Third Party", "Enabled", "Apply On"},
         {"Allow", "النوع", "إستثناء محتوى", "الفلتر محدد العنصر", "cdn", ".keep", "التفاصيل",
          "ينتهي ب", "الموارد", "محدد", "صورة", "مخطوطة", "إس ڤي جي", "التحميل", "محدد",
          "الطرف الثالث", "مفعّل", "طبق على"}},
        {"secure content, all nine kinds in stored order",
         {.ruleName = "Secure",
          .action = 8,
          .selector = "",
          .filter = "http",
          .resources = "svg-document,document,font,image,media,popup,raw,script,style-sheet",
          .loads = "first-party",
          .domainType = 5,
          .filterInfo = 4},
         {"Secure",
          "Type",
          "Secure Content",
          "http",
          "Filter Selector",
          "Details",
          "Resources",
          "All",
          "SVG",
          "Document",
          "Font",
          "Image",
          "Media",
          "Pop-up",
          "Raw",
          "Script",
          "Style Sheet",
          "Loads",
          "Specific",
          "First Party",
          "Enabled",
          "Apply On"},
         {"Secure",
          "النوع",
          "تأمين محتوى",
          "http",
          "الفلتر محدد العنصر",
          "",
          "التفاصيل",
          "الموارد",
          "الكل",
          "إس ڤي جي",
          "صفحة",
          "خط",
          "صورة",
          "وسيلة إعلام",
          "إطار منبثق",
          "خام",
          "مخطوطة",
          "صفحة أنماط",
          "التحميل",
          "محدد",
          "الطرف الأول",
          "مفعّل",
          "طبق على"}},
        {"allow websites",
         {.ruleName = "Allow sites", .action = 3, .filter = ".*", .domains = "e.example"},
         {"Allow sites", "Type", "Allow Websites", "Websites", "Exclude Subdomains", "e.example",
          "Enabled"},
         {"Allow sites", "النوع", "إستثناء مواقع", "المواقع", "لا يتضمن النطاقات الفرعية",
          "e.example", "مفعّل"}},
        {"secure websites without websites",
         {.ruleName = "S", .action = 7, .filter = ".*", .active = 0},
         {"S", "Type", "Secure Websites", "Disabled"},
         {"S", "النوع", "تأمين مواقع", "موقّف"}},
        {"no action",
         {.ruleName = "n", .action = 0},
         {"n", "Type", "Enabled"},
         {"n", "النوع", "مفعّل"}},
        {"no name and no filter",
         {.action = 1},
         concat({{"Type", "Block Content", "Filter Selector", "Details", "Contains", "Resources"},
                 kAllResourcesEnglish,
                 {"Loads", "All", "First Party", "Third Party", "Enabled", "Apply On",
                  "The Specified websites"}}),
         concat({{"النوع", "حظر محتوى", "الفلتر محدد العنصر", "التفاصيل", "يحتوي", "الموارد"},
                 kAllResourcesArabic,
                 {"التحميل", "الكل", "الطرف الأول", "الطرف الثالث", "مفعّل", "طبق على",
                  "المواقع المحددة"}})},
    };
    // Cases are independent; expectDescriptions names the failing one. The website actions (3, 5,
    // 7) drop resources, loads and "Apply On", action 0 leaves only the name, "Type" and the
    // state, and only the name "New Custom Rule" gets a different Arabic word.
    for (const auto& c : cases) {
        expectDescriptions(c);
    }
}

// The Arabic half is the whole Arabic description through the transform,
// also where a text of the rule meets the interface words around it.
TEST(CustomRuleSearchTest, ArabicHalfIsTheWholeDescriptionTransformed)
{
    // Action 5 with unstarred domains keeps the description short: the rule text, the action and
    // one "Exclude Subdomains" entry, so the chosen text sits right beside interface words in both
    // halves.
    const auto blockWebsites = [](const char* name, const char* text, const char* domains) {
        SearchFields fields;
        fields.ruleName = text;
        fields.action = 5;
        fields.domains = domains;
        return SearchCase{
            name,
            fields,
            {text, "Type", "Block Websites", "Websites", "Exclude Subdomains", domains, "Enabled"},
            {text, "النوع", "حظر مواقع", "المواقع", "لا يتضمن النطاقات الفرعية", domains, "مفعّل"}};
    };
    // Each text puts punctuation, digits, another script or combining marks at a word boundary,
    // where normalising pieces separately could give a different result from normalising the
    // joined Arabic text.
    const SearchCase cases[] = {
        blockWebsites("ASCII punctuation beside the words", ";?1", "x-1.example;"),
        blockWebsites("Greek text, whose script reads a following ';'", "\u03b1;", "a.example"),
        blockWebsites("Arabic comma between digits", "1\u060c2", "a.example"),
        blockWebsites("Arabic text", "\u062d\u0638\u0631", "a.example"),
        blockWebsites("marks and Latin letters", "Cre\u0300me", "xn--bcher-kva.example"),
    };
    for (const auto& c : cases) {
        expectDescriptions(c);
    }
}

// A text longer than any field the browser takes is described by its first
// characters only, cut between characters; the full-text index tokenises a
// word of megabytes for minutes.
TEST(CustomRuleSearchTest, OverlongTextsAreDescribedByTheirFirstCharacters)
{
    // The bound is counted in bytes, as the all-'a' cases show.
    const auto bound = qm::kMaxRuleFieldLength;
    std::string accents;
    // bound two-byte characters, so accents is 2 * bound bytes long.
    for (std::size_t count = 0; count < bound; ++count) {
        accents += "\u00e9";
    }
    struct Case {
        std::string filter;
        std::string kept;
    };
    // "é" takes two bytes: after the one-byte "a" the bound falls inside one.
    const Case cases[] = {
        {std::string(bound, 'a'), std::string(bound, 'a')},
        {std::string(4 * 1024 * 1024, 'a'), std::string(bound, 'a')},
        {"a" + accents, "a" + accents.substr(0, bound - 2)},
    };
    // Only the filter is set, so any cut shows in that one word of the English half.
    for (const auto& c : cases) {
        SearchFields fields;
        fields.filter = c.filter;
        const auto english = CustomRuleSearch().processForEnglish(ruleOf(fields));
        // The spaces on both sides prove the kept prefix is a whole word, with nothing of the rest
        // of the filter after it.
        EXPECT_NE(english.find(" " + c.kept + " "), std::string::npos) << c.filter.size();
        // The 1000 bytes leave room for the interface words, and are far below the 4 MiB input, so
        // an uncut filter fails here.
        EXPECT_LT(english.size(), c.kept.size() + 1000) << c.filter.size();
    }
}

TEST(CustomRuleSearchTest, ArabicHalfIsInLatinScript)
{
    const auto search = CustomRuleSearch::initWithCustomRule(
        ruleOf({.ruleName = "New Custom Rule", .action = 4, .filter = "x"}));
    // The search made by initWithCustomRule has content, unlike one built only through
    // processForEnglish.
    ASSERT_TRUE(search.content());
    const auto& content = *search.content();
    // Since every byte is below 0xD8, the content holds no character at U+0600 or above, so
    // normalizeString left no Arabic letter in the Arabic half.
    for (const unsigned char byte : content) {
        EXPECT_LT(byte, 0xD8) << content; // no lead byte of U+0600 to U+07FF
    }
    // Absent fields such as selector, resources and domains add no placeholder text to the
    // description.
    EXPECT_EQ(content.find("(null)"), std::string::npos);
}

TEST(CustomRuleSearchTest, ArabicInterfaceNamesHaveNoArabicWord)
{
    // The override lasts while arabic is alive, so only this test sees Arabic as the first
    // preferred language.
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = "ar";
    const platform::ScopedSystemOverride arabic(facts);
    // Under this interface language the one load name in the English half comes out as the Arabic
    // word and is missing from the Arabic half, while every other word is the same as under the
    // default language.
    expectDescriptions(
        {"strip cookies under an Arabic interface",
         {.ruleName = "n", .action = 4, .filter = "x", .loads = "third-party"},
         {"n", "Type", "Strip Cookies", "Loads", "Specific", "الطرف الثالث", "Enabled", "Apply On",
          "The Specified websites"},
         {"n", "النوع", "حذف كوكيز", "التحميل", "محدد", "مفعّل", "طبق على", "المواقع المحددة"}});
}

TEST(CustomRuleSearchTest, BuildersSetTheIdentifiers)
{
    const auto rule = ruleOf({.ruleName = "n", .action = 5});
    CustomRuleSearch english;
    // processForEnglish returns only the English half, yet still copies both identifiers and
    // leaves content unset.
    EXPECT_EQ(english.processForEnglish(rule), "n Type Block Websites Enabled");
    EXPECT_EQ(english.ruleID(), "0123456789");
    EXPECT_EQ(english.blockerProfileID(), "defaultProfile");
    EXPECT_FALSE(english.content());
    CustomRuleSearch arabic;
    // processForArabic returns the normalised Arabic half on its own.
    EXPECT_EQ(arabic.processForArabic(rule), qm::normalizeString("n النوع حظر مواقع مفعّل"));
    EXPECT_EQ(arabic.ruleID(), "0123456789");
}

} // namespace
