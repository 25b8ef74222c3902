#include "compiler/SWCompanionController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWFileHandler.h"
#include "storage/SWProfileDatabase.h"

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <unordered_set>

namespace qm {
namespace {

using nlohmann::json;

// The lists are read in this order, then walked in the second: blocking
// first, then hiding, the allow rules after what they allow, and the
// upgrades to HTTPS last.
constexpr std::array kReadOrder{
    BlockerAction::blockWebsites, BlockerAction::blockContent,   BlockerAction::stripCookies,
    BlockerAction::hideContent,   BlockerAction::secureWebsites, BlockerAction::secureContent,
    BlockerAction::allowWebsites, BlockerAction::allowContent,
};
constexpr std::array kWalkOrder{
    BlockerAction::blockWebsites,  BlockerAction::blockContent,  BlockerAction::stripCookies,
    BlockerAction::hideContent,    BlockerAction::allowWebsites, BlockerAction::allowContent,
    BlockerAction::secureWebsites, BlockerAction::secureContent,
};

constexpr std::size_t kRulesLimit = 150'000;
constexpr std::size_t kRulesLimitBefore11_5 = 50'000;

// The browser refuses a list without rules: an empty list holds one rule
// that matches nothing real.
json placeholderRule()
{
    return {{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", "ockit.svg"}}}};
}

// The first rule of each identity key, in walk order, at most `limit` of
// them; a rule past the limit still takes its key.
json makeRuleList(SWProfileDatabase& profileDatabase, std::size_t limit)
{
    std::map<BlockerAction, std::vector<SWProfileRule>> rulesByAction;
    for (const auto action : kReadOrder) {
        rulesByAction[action] = profileDatabase.getProfileRulesByAction(action);
    }

    auto list = json::array();
    std::unordered_set<std::string> keys;
    for (const auto action : kWalkOrder) {
        for (const auto& rule : rulesByAction[action]) {
            if (!keys.insert(rule.computeHash()).second) {
                continue;
            }
            if (list.size() < limit) {
                list.push_back(rule.convertToSafariData2());
            }
        }
    }
    if (list.empty()) {
        list.push_back(placeholderRule());
    }
    return list;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::size_t SWCompanionController::blockerRulesLimit()
{
    return platform::isOperatingSystemAtLeastVersion({11, 5, 0}) ? kRulesLimit
                                                                 : kRulesLimitBefore11_5;
}

void SWCompanionController::writeBlockerRules(const std::string& blockerProfileID,
                                              SWProfileDatabase& profileDatabase, std::size_t limit)
{
    const auto& log = platform::generalLog();
    log.debug("Writing " + blockerProfileID + " rules to file ...");
    SWFileHandler fileHandler(kProfilesFolderName, platform::Bundle::kGroupIdentifier);
    const auto list = makeRuleList(profileDatabase, limit);

    std::string data;
    try {
        // Compact UTF-8; text that is not valid UTF-8 gets U+FFFD in its place.
        data = list.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception&) {
        log.debug("Eror writing rules ...");
        return;
    }
    log.debug("Total unique Rules: " + std::to_string(list.size()));
    if (blockerProfileID.empty()) {
        log.fault("Fault: empty blockerProfileID ....");
    }
    fileHandler.writeToFile(profileRuleListFileName(blockerProfileID), bytesOf(data));
}

} // namespace qm
