// The page script's "VisualData" comes from any page: whatever JSON it holds
// becomes picked elements and, through the check the handler makes, rules
// whose text is one JSON object each. The browser's judgement is played by a
// checker that takes every rule.

#include "compiler/SWDataElement.h"
#include "extensions/toolbar/VisualPicks.h"
#include "platform/safari/ToolbarProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = nlohmann::json::parse(
        std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (!json.is_object()) {
        return 0;
    }
    const auto userInfo = platform::toolbar_protocol::plistFromJson(json);
    const auto* messageData = userInfo.find("data");
    if (!messageData) {
        return 0;
    }
    const auto elements = qm::SWDataElement::elementsFromMessageData(*messageData, "example.com");
    const qm::RuleChecker takeAll = [](const std::vector<std::string>& rules) {
        for (const auto& rule : rules) {
            const auto parsed = nlohmann::json::parse(rule, nullptr, false);
            if (!parsed.is_object() || !parsed.contains("action") || !parsed.contains("trigger")) {
                std::abort();
            }
        }
        return std::optional(std::vector<std::optional<std::string>>(rules.size()));
    };
    const auto kept = qm::checkedPicks(elements, takeAll);
    if (kept.size() > elements.size()) {
        std::abort();
    }
    return 0;
}
