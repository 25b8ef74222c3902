// qm-make-rules-db --output <rules.sqlite> [--stats-header <header.h>] <source.rules>...
// Builds the built-in rules database from the rule sources, and the header of
// its English rule counts per group; on any fault it prints every message
// ("file:line: message") and exits with status 1.

#include "platform/FileContents.h"
#include "tools/rules-db/RuleStatsHeader.h"
#include "tools/rules-db/RulesDatabaseBuilder.h"

#include <algorithm>
#include <iostream>
#include <string_view>

// Parses the arguments, builds the database, and only after a build without faults writes the
// stats header. It exits with 2 for bad usage, 1 for any fault and 0 on success.
int main(int argc, char** argv)
{
    std::filesystem::path output;
    std::filesystem::path statsHeader;
    std::vector<std::filesystem::path> sources;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // An option takes the following argument only when one exists; as the last argument it
        // falls through to the else branch and is taken as a source path, as is any unknown
        // option.
        if (argument == "--output" && index + 1 < argc) {
            output = argv[++index];
        } else if (argument == "--stats-header" && index + 1 < argc) {
            statsHeader = argv[++index];
        } else {
            sources.emplace_back(argument);
        }
    }
    // Without an output nothing is built; an empty source list is reported by the builder instead.
    if (output.empty()) {
        std::cerr << "usage: qm-make-rules-db --output <rules.sqlite> [--stats-header <header.h>] "
                     "<source.rules>...\n";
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
    // The header is made from the same rules that were written, so its counts match the database.
    // A header that cannot be written still gives status 1, although the database is already in
    // place.
    if (!statsHeader.empty()) {
        const auto header = qm::ruleStatsHeader(qm::englishRuleCounts(build.rules));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(header.data());
        if (!platform::replaceFileContents(statsHeader, {bytes, header.size()})) {
            std::cerr << "qm-make-rules-db: cannot write " << statsHeader.string() << '\n';
            return 1;
        }
    }
    // The version-2 count is used only in the closing summary line.
    const auto version2 = std::count_if(build.rules.begin(), build.rules.end(),
                                        [](const qm::RuleRow& rule) { return rule.version == 2; });
    std::cout << "qm-make-rules-db: " << build.rules.size() << " rules (" << version2
              << " of version 2) written to " << output.string() << '\n';
    return 0;
}
