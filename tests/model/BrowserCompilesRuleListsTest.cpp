/*
 * Checks exported rule lists against a helper executable from the bundle. compileText writes a
 * list to a temporary file, runs the helper's compile command on it, and returns what the helper
 * printed. The golden rules become CustomRules and are exported three ways, each expected to print
 * "OK" and the rule count. Each rejected golden rule must produce its recorded error text.
 */
#include "SafariRuleGolden.h"
#include "model/CustomRule.h"
#include "model/ExportFile.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "support/TempDir.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using qm::CustomRule;
using qm::CustomRulePtr;
using qm::FileOption;

// The browser stand-in's answer to a rule list: "OK <rules>" or "ERROR <message>".
class BrowserCompilesRuleListsTest : public testing::Test {
protected:
    std::string compile(const json& list) { return compileText(list.dump(4)); }

    std::string compileText(const std::string& list)
    {
        const auto file = m_scratch.path() / "list.json";
        // Binary mode writes the dump's bytes without newline translation.
        std::ofstream(file, std::ios::binary) << list;
        // QUILLMERE_LIBEXEC (set by CTest) names the bundle's helper folder.
        const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
        const auto run = platform::runSubprocess({host.string(), "compile", file.string()});
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the caller still compares whatever output there is.
        EXPECT_NE(run.end, platform::SubprocessEnd::notStarted) << host << " " << run.description();
        return run.output;
    }

    static std::vector<CustomRulePtr> rulesOf(const std::vector<qmtest::GoldenRule>& golden)
    {
        std::vector<CustomRulePtr> rules;
        for (const auto& rule : golden) {
            rules.push_back(std::make_shared<CustomRule>(qmtest::makeRule(rule.fields)));
        }
        return rules;
    }

private:
    qmtest::TempDir m_scratch;
};

TEST_F(BrowserCompilesRuleListsTest, ExportedListOfTheGoldenRules)
{
    const auto& golden = qmtest::topUrlGoldenRules();
    auto list = json::array();
    for (auto& element :
         CustomRule::generateCustomRules(rulesOf(golden), FileOption::contentBlockerList)) {
        list.push_back(std::move(std::get<json>(element)));
    }
    // The generated objects are compared with the fixture as JSON values before the list is
    // compiled.
    EXPECT_EQ(list, qmtest::readFixture(qmtest::kTopUrlFixture));
    // Three golden rules, for example, must print exactly "OK 3" followed by a newline.
    EXPECT_EQ(compile(list), "OK " + std::to_string(golden.size()) + "\n");
}

TEST_F(BrowserCompilesRuleListsTest, ExportFileOfTheGoldenRules)
{
    const auto& golden = qmtest::topUrlGoldenRules();
    EXPECT_EQ(compileText(qm::ExportFile::contentBlockerList(rulesOf(golden))),
              "OK " + std::to_string(golden.size()) + "\n");
}

TEST_F(BrowserCompilesRuleListsTest, DomainListFormOfTheGoldenRules)
{
    const auto& golden = qmtest::domainListGoldenRules();
    auto list = json::array();
    for (const auto& rule : rulesOf(golden)) {
        // The domain-list form comes from convertToSafariData, while the rejected rules use
        // convertToSafariData2.
        list.push_back(rule->convertToSafariData());
    }
    EXPECT_EQ(compile(list), "OK " + std::to_string(golden.size()) + "\n");
}

TEST_F(BrowserCompilesRuleListsTest, RuleObjectsTheBrowserDoesNotTake)
{
    for (const auto& rule : qmtest::browserRejectedGoldenRules()) {
        // Each rejected rule is compiled alone in a one-element list, so the error text belongs to
        // that rule.
        const auto object = qmtest::makeRule(rule.fields).convertToSafariData2();
        EXPECT_EQ(compile(json::array({object})), rule.browserError) << rule.name;
    }
}

} // namespace
