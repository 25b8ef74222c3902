// Writes the seeds of custom_rule_pasteboard_fuzzer into the folder named by
// its argument: payloads as a copy writes them, small enough to mutate.

#include "model/CustomRulePasteboard.h"
#include "platform/FileContents.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Makes a shared custom rule named "seed" with createNew, then sets its action, filter and domains
// from the arguments.
qm::CustomRulePtr rule(qm::BlockerAction action, const char* filter, const char* domains)
{
    auto made = std::make_shared<qm::CustomRule>(qm::CustomRule::createNew(action, "seed"));
    made->setAction(action);
    made->setFilter(filter);
    made->setDomains(domains);
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    using qm::BlockerAction;
    // Exactly one argument, the output folder, is expected. Otherwise usage is printed and the
    // exit code is 2, kept apart from 1 for a write failure.
    if (argc != 2) {
        std::fprintf(stderr, "usage: custom_rule_pasteboard_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Creates the folder and any missing parents; an existing folder is fine, and a failure
    // throws.
    std::filesystem::create_directories(folder);
    // Each entry pairs a file name with the rules serialized into it. One seed holds a single
    // rule; the other mixes three actions with filters and domain lists.
    const std::vector<std::pair<const char*, std::vector<qm::CustomRulePtr>>> seeds = {
        {"one.bplist", {rule(BlockerAction::blockContent, "ads", "")}},
        {"mixed.bplist",
         {rule(BlockerAction::hideContent, "^https?://ads\\.", "*news.example"),
          rule(BlockerAction::blockWebsites, ".*", "a.example,b.example"),
          rule(BlockerAction::secureContent, "ad(s", "")}},
    };
    for (const auto& [name, rules] : seeds) {
        const auto payload = qm::customRulesPasteboardData(rules);
        // A rule list that cannot be serialized, or a file that cannot be written, stops the run
        // with exit code 1; seeds written earlier remain.
        if (!payload || !platform::replaceFileContents(folder / name, *payload)) {
            std::fprintf(stderr, "custom_rule_pasteboard_seeds: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
