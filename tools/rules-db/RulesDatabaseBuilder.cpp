/*
 * Collects the rules of every source file into one list, gathering every read, parse and duplicate
 * fault along the way, and writes the database only when no fault was found. The returned build
 * carries the rules and all messages in either case.
 */
#include "tools/rules-db/RulesDatabaseBuilder.h"

#include "tools/rules-db/RuleDuplicates.h"
#include "tools/rules-db/RuleSourceParser.h"
#include "tools/rules-db/RulesDatabaseWriter.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace qm {
namespace {

// Copies the whole file as bytes through a string stream; nothing when the file cannot be opened
// or the copy fails.
std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    if (!stream || !(text << stream.rdbuf())) {
        return std::nullopt;
    }
    return text.str();
}

} // namespace

RulesDatabaseBuild buildRulesDatabase(std::vector<std::filesystem::path> sources,
                                      const std::filesystem::path& output)
{
    RulesDatabaseBuild build;
    if (sources.empty()) {
        build.errors.push_back("no rule sources given");
        return build;
    }
    // Sorting by file name, with the full path breaking ties, makes the rule order, and so the
    // written database, independent of the order the paths were given in.
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) {
        return std::pair(a.filename().string(), a.string()) <
               std::pair(b.filename().string(), b.string());
    });
    for (const auto& source : sources) {
        const auto text = readFile(source);
        if (!text) {
            build.errors.push_back(source.string() + ": cannot read the file");
            // An unreadable source is reported and skipped, so the remaining files are still
            // checked.
            continue;
        }
        auto parsed = parseRuleSource(source.string(), *text);
        std::move(parsed.rules.begin(), parsed.rules.end(), std::back_inserter(build.rules));
        std::move(parsed.errors.begin(), parsed.errors.end(), std::back_inserter(build.errors));
    }
    // Duplicates are looked for across the rules of all sources together, only after every file
    // has been parsed.
    auto duplicates = duplicateRuleErrors(build.rules);
    std::move(duplicates.begin(), duplicates.end(), std::back_inserter(build.errors));
    if (build.errors.empty()) {
        if (auto error = writeRulesDatabase(output, build.rules)) {
            build.errors.push_back(*error);
        }
    }
    return build;
}

} // namespace qm
