/*
 * Tests the host's check command and the client calls checkRulesAlone and compilesAsOneList, all
 * of which ask WebKit through the browser host. hideRule and blockRule build single-rule JSON, and
 * the shared cases table pairs each rule with the rejection WebKit gives when that rule is
 * compiled alone. The check command prints one OK or ERROR line per rule and exits 0 even when
 * rules are rejected. Pointing QUILLMERE_LIBEXEC at the scratch folder, where there is no host,
 * shows what the client returns when the browser cannot be asked.
 */
#include "BrowserHostFixture.h"
#include "platform/Paths.h"
#include "platform/safari/BrowserHostClient.h"

#include <gtest/gtest.h>

namespace {

class CheckCommandTest : public qmtest::BrowserHostFixture {};

std::string hideRule(const std::string& selectorJson)
{
    // The selector JSON is pasted in as given, so callers supply its quotes and escapes; the rule
    // applies only on pages under a.example.
    return R"({"trigger":{"url-filter":".*","if-top-url":["^https?://a\\.example/"]},)"
           R"("action":{"type":"css-display-none","selector":)" +
           selectorJson + "}}";
}

std::string blockRule(const std::string& filter)
{
    // The filter is pasted unescaped. The C++ text "\\\\." becomes \\. in the JSON, and that is
    // the regex \. matching a literal dot.
    return R"({"trigger":{"url-filter":")" + filter + R"("},"action":{"type":"block"}})";
}

struct CheckCase {
    const char* name;
    std::string rule;
    std::optional<std::string> rejection;
};

// In a list WebKit drops a hide rule it cannot parse without a word; alone
// it refuses it.
const std::vector<CheckCase>& cases()
{
    // Built once and shared, so the command test and the client test judge the same rules against
    // the same answers.
    static const std::vector<CheckCase> table{
        {"an id", hideRule(R"("#ad")"), std::nullopt},
        {"type steps", hideRule(R"x("html > body:nth-of-type(1) > div:nth-of-type(2)")x"),
         std::nullopt},
        {"an escaped id", hideRule(R"("#\\31 abc")"), std::nullopt},
        {"a block rule", blockRule("^https?://ads\\\\.example/"), std::nullopt},
        {"an open bracket", hideRule(R"("div[")"), "Empty extension."},
        {"no selector", hideRule(R"("")"), "Empty extension."},
        {"an id that starts with a digit", hideRule(R"("#1abc")"), "Empty extension."},
        {"a rule break-out", hideRule(R"("x{} y")"), "Empty extension."},
        {"a selector over 1,024 characters that is not one",
         hideRule("\"" + std::string(1100, '[') + "\""), "Empty extension."},
        {"a non-ASCII media filter", blockRule("^https?://bücher\\\\.example/a\\\\.png"),
         "Invalid or unsupported regular expression."},
    };
    return table;
}

TEST_F(CheckCommandTest, EachRuleIsJudgedAloneOneLineEach)
{
    std::string list = "[";
    std::string expected;
    for (const auto& c : cases()) {
        // The comma goes before every rule except the first, when the list is still just "[".
        list += (list.size() > 1 ? "," : "") + c.rule;
        // The expected output keeps the table's order, one line per rule.
        expected += c.rejection ? "ERROR " + *c.rejection + "\n" : std::string("OK\n");
    }
    list += "]";
    const auto run = runHost({"check", writeFile("list.json", list).string()});
    EXPECT_EQ(run.output, expected);
    // Rejected rules do not make the command fail; only an unusable file does.
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(std::filesystem::is_empty(platform::browserDirectory() / "ContentRuleLists"))
        << "the scratch entry is gone";
}

TEST_F(CheckCommandTest, AFileThatIsNoListGetsOneErrorLine)
{
    const struct {
        std::string contents;
        std::string answer;
    } files[] = {
        {R"({"trigger":{}})", "ERROR The rule list is not a JSON array.\n"},
        {"[{", "ERROR The rule list is not a JSON array.\n"},
    };
    for (const auto& file : files) {
        const auto run = runHost({"check", writeFile("bad.json", file.contents).string()});
        EXPECT_EQ(run.output, file.answer) << file.contents;
        EXPECT_EQ(run.code, 1) << file.contents;
    }
    const auto missing = m_scratch.path() / "missing.json";
    const auto run = runHost({"check", missing.string()});
    EXPECT_EQ(run.output,
              "ERROR Cannot read " + missing.string() + ": No such file or directory\n");
    EXPECT_EQ(run.code, 1);
}

TEST_F(CheckCommandTest, TheClientGetsWebKitsJudgementPerRule)
{
    std::vector<std::string> rules;
    std::vector<platform::browser_host::RuleCheck> expected;
    for (const auto& c : cases()) {
        rules.push_back(c.rule);
        expected.push_back(c.rejection);
    }
    // Each entry is the rule's rejection, or none when it compiled; an empty input gives an empty
    // result.
    EXPECT_EQ(platform::browser_host::checkRulesAlone(rules), expected);
    EXPECT_EQ(platform::browser_host::checkRulesAlone({}),
              std::vector<platform::browser_host::RuleCheck>{});
    EXPECT_TRUE(std::filesystem::is_empty(platform::runtimeDirectory()))
        << "the rules' file is removed";

    // The scratch folder holds no host, so the client cannot run it and answers with no result at
    // all.
    setEnvironment("QUILLMERE_LIBEXEC", m_scratch.path().string());
    EXPECT_EQ(platform::browser_host::checkRulesAlone(rules), std::nullopt) << "no browser to ask";
}

// A list that fails as a whole is told from one whose faulty hide rules
// WebKit passes over.
TEST_F(CheckCommandTest, TheClientTellsWhetherTheRulesCompileAsOneList)
{
    const auto good = blockRule("^https?://ads\\\\.example/");
    const auto passedOver = hideRule(R"("div[")");
    // "ads{2}" makes the whole list fail, while the broken selector "div[" is only dropped.
    const auto failing = blockRule("ads{2}");
    EXPECT_TRUE(platform::browser_host::compilesAsOneList({good, passedOver}));
    EXPECT_FALSE(platform::browser_host::compilesAsOneList({good, failing}));
    // An empty list counts as compiling here, unlike the compile command, which rejects "[]".
    EXPECT_TRUE(platform::browser_host::compilesAsOneList({}));
    EXPECT_TRUE(std::filesystem::is_empty(platform::runtimeDirectory()))
        << "the rules' file is removed";

    setEnvironment("QUILLMERE_LIBEXEC", m_scratch.path().string());
    // With no host to ask, the answer is false, the same as a failing list.
    EXPECT_FALSE(platform::browser_host::compilesAsOneList({good})) << "no browser to ask";
}

} // namespace
