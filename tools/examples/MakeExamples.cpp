// qm-make-examples --source RULES.json --output FILE.quillmere
//
// Checks a source of example rules strictly and writes it as an export file
// of custom rules. The source is a JSON array with one object per rule, its
// keys the rule record's field names; an unknown key, a value of the wrong
// kind or an action outside 1 to 8 fails, naming the file and the rule.

#include "model/CustomRule.h"
#include "model/ExportFile.h"
#include "platform/KeyedArchive.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;
using qm::CustomRule;

constexpr std::string_view kUsage =
    "usage: qm-make-examples --source RULES.json --output FILE.quillmere\n";

// What the source leaves out: an enabled rule of the user's own.
platform::PlistDictionary defaultFields()
{
    return {{"$class", CustomRule::kArchiveClassName},
            {"blocker", qm::rawValue(qm::BlockerType::custom)},
            {"active", 1}};
}

// The field's value, or the reason it is refused.
std::optional<platform::PlistValue> fieldValue(const std::string& key, const json& value,
                                               std::string& problem)
{
    const auto kind = CustomRule::recordFieldKind(key);
    if (!kind) {
        problem = "unknown key \"" + key + "\"";
        return std::nullopt;
    }
    if (*kind == CustomRule::RecordFieldKind::text) {
        if (!value.is_string()) {
            problem = "\"" + key + "\" must be a string";
            return std::nullopt;
        }
        return platform::PlistValue(value.get<std::string>());
    }
    if (!value.is_number_integer()) {
        problem = "\"" + key + "\" must be an integer";
        return std::nullopt;
    }
    return platform::PlistValue(value.get<std::int64_t>());
}

// The rule of one source object, or the reason it is refused.
std::optional<CustomRule> ruleOf(const json& object, std::string& problem)
{
    if (!object.is_object()) {
        problem = "a rule must be an object";
        return std::nullopt;
    }
    auto fields = defaultFields();
    for (const auto& [key, value] : object.items()) {
        auto field = fieldValue(key, value, problem);
        if (!field) {
            return std::nullopt;
        }
        fields.set(key, std::move(*field));
    }
    const auto action = object.find("action");
    if (action == object.end() ||
        !qm::isKnownAction(static_cast<qm::BlockerAction>(action->get<std::int64_t>()))) {
        problem = "\"action\" must be one of 1 to 8";
        return std::nullopt;
    }
    auto rule = platform::KeyedUnarchiver::unarchivedObject<CustomRule>(fields);
    if (!rule) {
        problem = "the fields do not make a rule";
    }
    return rule;
}

std::string ruleLabel(const json& object, std::size_t index)
{
    std::string label = "rule " + std::to_string(index + 1);
    if (object.is_object() && object.contains("ruleName") && object["ruleName"].is_string()) {
        label += " (\"" + object["ruleName"].get<std::string>() + "\")";
    }
    return label;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "qm-make-examples: %s\n", message.c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() != 4 || arguments[0] != "--source" || arguments[2] != "--output") {
        std::fputs(kUsage.data(), stderr);
        return EXIT_FAILURE;
    }
    const std::string source(arguments[1]);
    const std::string output(arguments[3]);

    std::ifstream input(source);
    if (!input) {
        return fail(source + ": cannot be read");
    }
    const auto document = json::parse(input, nullptr, false);
    if (!document.is_array()) {
        return fail(source + ": not a JSON array of rules");
    }
    std::vector<qm::CustomRulePtr> rules;
    for (std::size_t index = 0; index < document.size(); ++index) {
        std::string problem;
        auto rule = ruleOf(document[index], problem);
        if (!rule) {
            return fail(source + ": " + ruleLabel(document[index], index) + ": " + problem);
        }
        rules.push_back(std::make_shared<CustomRule>(std::move(*rule)));
    }

    const auto file = qm::ExportFile::customRulesFile(rules);
    std::ofstream stream(output, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(file.data()),
                 static_cast<std::streamsize>(file.size()));
    if (!stream.flush()) {
        return fail(output + ": cannot be written");
    }
    return EXIT_SUCCESS;
}
