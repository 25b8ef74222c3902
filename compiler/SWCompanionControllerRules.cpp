/*
 * Turns companion requests into custom rules and stores them in two places: the shared store that
 * the application reads, and the compiled rules of the active profile. The website requests build
 * one rule for a URL's host, and the visual request builds rules from picked page elements. Both
 * go through processCustomRules and may then post an extension update. For the three website-list
 * actions, a per-action status kept in the shared data decides what happens to a rule. It is
 * compiled on its own, merged into the compiled rule already in force, or only handed to the
 * application. Every request needs shared data; without it the caller gets noSharedStatus.
 */
#include "compiler/ElementRules.h"
#include "compiler/SWCompanionController.h"
#include "model/Generator.h"
#include "model/SWGlobals.h"
#include "model/SafariRuleText.h"
#include "model/UrlText.h"

#include <charconv>

namespace qm {
namespace {

constexpr std::int64_t kNoWebsiteRule = rawValue(WebsiteRuleStatus::noRule);

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    // from_chars takes a leading '-' but no '+', so a '+' is stripped first; a '-' right after it
    // is refused, since "+-5" would otherwise read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Empty text, trailing characters and values beyond 64 bits all give nothing: "+7" gives 7,
    // while "7x" and "" give nothing.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view websiteRuleLogLine(BlockerAction action)
{
    switch (action) {
    case BlockerAction::secureWebsites:
        return "Creating secure website custom rule ...";
    case BlockerAction::allowWebsites:
        return "Creating allow website custom rule ...";
    // blockWebsites and any other action share this line.
    default:
        return "Creating block website custom rule ...";
    }
}

std::string descriptionOf(const std::vector<SWSharedCustomRule>& rules)
{
    std::string text = "(";
    for (const auto& rule : rules) {
        // The first rule follows "(" on a new line and each later one follows ",\n": two rules
        // give "(\nA,\nB\n)", and none gives "(\n)".
        text += (text.size() > 1 ? ",\n" : "\n") + rule.description();
    }
    return text + "\n)";
}

} // namespace

void SWCompanionController::createBlockWebsiteCustomRule(std::string_view url,
                                                         Completion completionHandler)
{
    createWebsiteCustomRule(BlockerAction::blockWebsites, url, completionHandler);
}

void SWCompanionController::createSecureWebsiteCustomRule(std::string_view url,
                                                          Completion completionHandler)
{
    createWebsiteCustomRule(BlockerAction::secureWebsites, url, completionHandler);
}

void SWCompanionController::createAllowWebsiteCustomRule(std::string_view url,
                                                         Completion completionHandler)
{
    createWebsiteCustomRule(BlockerAction::allowWebsites, url, completionHandler);
}

void SWCompanionController::createWebsiteCustomRule(BlockerAction action, std::string_view url,
                                                    const Completion& completionHandler)
{
    if (!m_sharedData) {
        completionHandler(companionError(CompanionError::noSharedStatus));
        return;
    }
    SWGlobals::log().debug(websiteRuleLogLine(action));
    // Without a host the rule would name no website and apply on every one.
    const auto host = hostFromURL(url);
    // A URL with no host, or an empty one, still completes without error, but nothing is stored or
    // posted.
    if (host && !host->empty()) {
        SWSharedCustomRule rule;
        rule.setBlocker(BlockerType::custom);
        rule.setAction(action);
        rule.setFilter(std::string(kAnyFilter));
        rule.setDomains(*host);
        rule.setDomainType(BlockerDomainType::specifiedWebsites);
        rule.setRuleID(Generator::customRuleID(action, m_sharedData->activeProfileID()));
        rule.setActive(1);
        if (!processCustomRules({std::move(rule)})) {
            completionHandler(companionError(CompanionError::notStored));
            return;
        }
        // The extension is told only when this action's shared status is nonzero.
        if (getSharedDomainStatus(action) != 0) {
            postExtensionUpdate();
        }
    }
    completionHandler(std::nullopt);
}

void SWCompanionController::createVisualCustomRules(const std::vector<SWDataElement>& elements,
                                                    Completion completionHandler)
{
    const auto& log = SWGlobals::log();
    log.debug("Creating visual custom rules ...");
    if (!m_sharedData) {
        completionHandler(companionError(CompanionError::noSharedStatus));
        return;
    }
    std::vector<SWSharedCustomRule> rules;
    for (const auto& element : elements) {
        // Elements for which elementRule gives nothing are skipped; an empty result is still
        // processed and still posts an update.
        if (auto rule = elementRule(element.location(), element)) {
            log.debug("Companion: " + rule->description());
            rules.push_back(std::move(*rule));
        }
    }
    log.debug(descriptionOf(rules));
    if (!processCustomRules(std::move(rules))) {
        completionHandler(companionError(CompanionError::notStored));
        return;
    }
    postExtensionUpdate();
    completionHandler(std::nullopt);
}

StoreResult SWCompanionController::processCustomRules(std::vector<SWSharedCustomRule> rules)
{
    const auto& log = SWGlobals::log();
    // Requires shared data; both callers here return early without it.
    log.debug("Processing custom rules ... " + m_sharedData->description());
    std::vector<SWSharedCustomRule> sharedRules;
    std::vector<SWProfileRule> compiledRules;
    std::vector<SWProfileRule> mergedRules;
    const auto compile = [&](const SWSharedCustomRule& rule) {
        // Inactive rules are still stored for the application, but they are never compiled.
        if (isActive(rule)) {
            compiledRules.push_back(SWProfileRule::initWithSharedCustomRule(rule));
        }
    };
    for (auto& rule : rules) {
        log.debug("CurrentSharedCustomRule: " + rule.description());
        // Every rule is stamped with the active profile before it is sorted, so its stored and
        // compiled copies name the same profile.
        rule.setBlockerProfileID(m_sharedData->activeProfileID());
        if (isWebsiteListAction(rule.action())) {
            switch (static_cast<WebsiteRuleStatus>(getSharedDomainStatus(rule.action()))) {
            case WebsiteRuleStatus::inForce:
                // In force already: the host joins the compiled rule, or the
                // rule is compiled when the store lacks it.
                if (auto merged = mergedCompiledRule(rule)) {
                    mergedRules.push_back(std::move(*merged));
                } else {
                    compile(rule);
                }
                break;
            // Not in force: the rule is handed to the application but not compiled.
            case WebsiteRuleStatus::notInForce:
                break;
            case WebsiteRuleStatus::noRule:
                compile(rule);
                break;
            default:
                // Any other status value drops the rule entirely, so it is neither stored nor
                // compiled.
                continue;
            }
        } else {
            compile(rule);
        }
        sharedRules.push_back(std::move(rule));
    }
    if (auto stored = m_sharedDatabase.addSharedCustomRulesDetails(sharedRules); !stored) {
        // The application would never take them over: none is compiled either.
        log.error("The custom rules could not be handed to the application: " + stored.message());
        return stored;
    }
    // Without an active profile database the rules are only shared, and that counts as success.
    if (!m_activeDatabase) {
        return {};
    }
    // The application takes the rules over all the same; only the browser
    // waits for them until the profile is compiled again. A second compiled
    // rule of a merged action would not help.
    if (!mergedRules.empty()) {
        if (const auto updated = m_activeDatabase->updateProfileRules(mergedRules); !updated) {
            log.error("The compiled website rule could not be updated: " + updated.message());
        }
    }
    // A failed update or add is only logged; the call still reports success because the shared
    // store already holds the rules.
    if (const auto added = m_activeDatabase->addProfileRules(compiledRules); !added) {
        log.error("The custom rules could not be compiled: " + added.message());
    }
    return {};
}

std::optional<SWProfileRule>
SWCompanionController::mergedCompiledRule(const SWSharedCustomRule& rule) const
{
    if (!m_activeDatabase) {
        return std::nullopt;
    }
    auto existing = m_activeDatabase->getProfileRulesByAction(rule.action());
    if (!existing || existing->empty()) {
        return std::nullopt;
    }
    // Only the first compiled rule of the action takes the new host's domains; processCustomRules
    // writes the merged copy back through updateProfileRules.
    auto first = std::move(existing->front());
    first.mergeProfileRuleDomains(SWProfileRule::initWithSharedCustomRule(rule));
    return first;
}

std::int64_t SWCompanionController::getSharedDomainStatus(BlockerAction action) const
{
    // domainStatusIndex gives the action's position in the shared domain status list; an action
    // without one reads as noRule.
    const auto index = domainStatusIndex(action);
    if (!m_sharedData || !index) {
        return kNoWebsiteRule;
    }
    const auto entries = splitList(m_sharedData->domainStatus());
    if (*index >= entries.size()) {
        return kNoWebsiteRule;
    }
    // An entry that is not a plain decimal integer also reads as noRule: with entries "1" and "0",
    // index 1 gives 0, while an entry "x" gives noRule.
    return decimalInteger(entries[*index]).value_or(kNoWebsiteRule);
}

bool SWCompanionController::checkWebsiteExists(std::string_view host, BlockerAction action)
{
    if (!m_activeDatabase) {
        return false;
    }
    const auto rules = m_activeDatabase->getProfileRulesByAction(action);
    if (!rules || rules->empty()) {
        return false;
    }
    // Only the domains of the first compiled rule are searched, the same rule that
    // mergedCompiledRule extends.
    const auto& domains = rules->front().domains();
    SWGlobals::log().debug("Domains: " + domains.value_or(""));
    for (const auto& domain : splitList(domains)) {
        // Entries starting with '*' never match, and the comparison is exact and case-sensitive.
        if (!domain.starts_with('*') && domain == host) {
            return true;
        }
    }
    return false;
}

} // namespace qm
