// qm-make-rules-db --output <rules.sqlite> <source.rules>...
// Builds the built-in rules database from the rule sources; on any fault it
// prints every message ("file:line: message") and exits with status 1.

#include "tools/rules-db/RulesDatabaseBuilder.h"

#include <algorithm>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    std::filesystem::path output;
    std::vector<std::filesystem::path> sources;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--output" && index + 1 < argc) {
            output = argv[++index];
        } else {
            sources.emplace_back(argument);
        }
    }
    if (output.empty()) {
        std::cerr << "usage: qm-make-rules-db --output <rules.sqlite> <source.rules>...\n";
        return 2;
    }
    const auto build = qm::buildRulesDatabase(sources, output);
    for (const auto& error : build.errors) {
        std::cerr << error << '\n';
    }
    if (!build.errors.empty()) {
        std::cerr << "qm-make-rules-db: " << build.errors.size() << " error(s), nothing written\n";
        return 1;
    }
    const auto version2 = std::count_if(build.rules.begin(), build.rules.end(),
                                        [](const qm::RuleRow& rule) { return rule.version == 2; });
    std::cout << "qm-make-rules-db: " << build.rules.size() << " rules (" << version2
              << " of version 2) written to " << output.string() << '\n';
    return 0;
}
