// The real built-in rules, compiled into a profile's store and written as the
// browser's content-rule lists: the browser stand-in must accept every family.

#include "StorageTestSupport.h"
#include "model/ReloadType.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "storage/SWProfileDatabase.h"
#include "storage/SWRuleDatabase.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::ReloadType;
using qm::SWProfileRule;

// The browser's verdict on a list: "OK <rules>" or "ERROR <message>".
std::string compileWithBrowser(const std::vector<SWProfileRule>& rules,
                               const std::filesystem::path& file)
{
    // Each stored rule becomes one element of a JSON array in the browser's format. The helper is
    // handed the file's path, and its printed verdict is the result.
    auto list = nlohmann::json::array();
    for (const auto& rule : rules) {
        list.push_back(rule.convertToSafariData2());
    }
    std::ofstream(file) << list.dump();
    const auto run = platform::runSubprocess(
        {platform::Bundle::helperExecutable("quillmere-browser-host"), "compile", file.string()},
        {.timeout = std::chrono::minutes(2)});
    return run.output;
}

class BuiltInRulesCompileTest : public testing::Test {
protected:
    qmtest::ScopedHome m_home;
    qmtest::TempDir m_lists;
};

TEST_F(BuiltInRulesCompileTest, BrowserAcceptsEveryFamily)
{
    qm::SWRuleDatabase rules;
    qm::SWProfileDatabase profile("defaultProfile");
    const ReloadType families[] = {
        ReloadType::atAds,       ReloadType::atAdHide, ReloadType::atTracking,  ReloadType::smMedia,
        ReloadType::smMediaHide, ReloadType::smBanner, ReloadType::smBannerHide};
    for (const auto family : families) {
        // Each listed family maps to a built-in rule group, and that group is read for all
        // languages.
        const int group = *qm::builtInRuleGroup(family);
        std::vector<SWProfileRule> compiled;
        const auto builtIn = rules.getLanguageRules(group, qmtest::allLanguages()).value();
        for (const auto& rule : builtIn) {
            compiled.push_back(SWProfileRule::initWithRule(*rule, family));
        }
        // An empty group would only prove that "OK 0" compiles.
        ASSERT_FALSE(compiled.empty()) << group;
        EXPECT_STORED(profile.addProfileRules(compiled));

        // What the store gives back is what goes into the browser's list.
        const auto stored = profile.getProfileRulesByGroup(group);
        ASSERT_EQ(stored.size(), compiled.size()) << group;
        const auto file = m_lists.path() / ("group-" + std::to_string(group) + ".json");
        // The verdict must count every stored rule, so the browser accepted all of them.
        EXPECT_EQ(compileWithBrowser(stored, file), "OK " + std::to_string(stored.size()) + "\n")
            << "group " << group;
    }
}

TEST_F(BuiltInRulesCompileTest, HideRuleWithoutASelectorKeepsTheListUsable)
{
    qm::SWProfileDatabase profile("defaultProfile");
    SWProfileRule hide;
    hide.setAction(qm::BlockerAction::hideContent);
    // A hide rule is given a filter but no selector.
    hide.setFilter(".*");
    SWProfileRule block;
    block.setFilter("ads");
    EXPECT_STORED(profile.addProfileRules({hide, block}));

    auto stored = profile.getProfileRulesByAction(qm::BlockerAction::hideContent).value();
    const auto blocks = profile.getProfileRulesByAction(qm::BlockerAction::blockContent).value();
    // Hide rules first, then block rules. Both must compile: "OK 2".
    stored.insert(stored.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(compileWithBrowser(stored, m_lists.path() / "list.json"), "OK 2\n");
}

} // namespace
