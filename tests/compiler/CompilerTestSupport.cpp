#include "CompilerTestSupport.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWProfileDatabase.h"
#include "support/Stored.h"

#include <gtest/gtest.h>

namespace qmtest {

using platform::Bundle;

qm::SWProfileRule makeProfileRule(qm::BlockerAction action, qm::OptString filter,
                                  qm::OptString selector)
{
    qm::SWProfileRule rule;
    rule.setAction(action);
    rule.setFilter(std::move(filter));
    rule.setSelector(std::move(selector));
    return rule;
}

void addProfileRules(const std::string& blockerProfileID,
                     const std::vector<qm::SWProfileRule>& rules)
{
    EXPECT_STORED(qm::SWProfileDatabase(blockerProfileID).addProfileRules(rules));
}

std::filesystem::path ruleListFile(const std::string& blockerProfileID)
{
    // Both paths are built from the names the storage code uses, so tests read and lock the very
    // files the product writes.
    return *platform::groupContainer(Bundle::kGroupIdentifier) / qm::kProfilesFolderName /
           qm::profileRuleListFileName(blockerProfileID);
}

std::filesystem::path profileStoreFile(const std::string& blockerProfileID)
{
    return *platform::groupContainer(Bundle::kGroupIdentifier) / qm::kProfilesFolderName /
           qm::profileRulesDatabaseFileName(blockerProfileID);
}

std::string browserCompile(const std::filesystem::path& list)
{
    // QUILLMERE_LIBEXEC (set by CTest) names the bundle's helper folder.
    const auto host = Bundle::helperExecutable("quillmere-browser-host");
    // The helper's output is returned whatever its exit status.
    return platform::runSubprocess({host.string(), "compile", list.string()}).output;
}

std::optional<std::string> appliedList()
{
    const auto host = Bundle::helperExecutable("quillmere-browser-host");
    auto run = platform::runSubprocess(
        {host.string(), "applied-list", std::string(Bundle::kContentBlockerIdentifier)});
    // nullopt marks a failed run, so callers can tell it apart from an empty applied list.
    if (!run.succeeded()) {
        return std::nullopt;
    }
    return std::move(run.output);
}

void switchExtensionOff(std::string_view identifier)
{
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    // The helper must answer exactly "OK\n". ASSERT returns only from this helper, so a caller
    // keeps running after a failure here.
    ASSERT_EQ(platform::runSubprocess({host.string(), "disable", std::string(identifier)}).output,
              "OK\n");
}

} // namespace qmtest
