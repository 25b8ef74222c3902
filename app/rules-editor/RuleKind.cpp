/*
 * Maps each of eight blocker actions to a title and a palette colour function through one constant
 * table, scanned linearly per lookup. Titles are localised and colours fetched at each call, so a
 * language or palette change shows on the next call; an action missing from the table gives
 * nothing.
 */
#include "app/rules-editor/RuleKind.h"

#include "app/controls/CustomColor.h"
#include "app/shell/ApplicationLanguage.h"

#include <array>

namespace qm {
namespace {

struct ActionKind {
    BlockerAction action;
    const char* title;
    // A function rather than a stored colour, so the palette's current value is read when asked.
    QColor (*color)();
};

// Several actions share a colour: block, allow and secure each cover a content and a websites
// kind.
constexpr std::array<ActionKind, 8> kRuleKinds = {{
    {BlockerAction::blockContent, "Block Content", &CustomColor::blockColor},
    {BlockerAction::hideContent, "Hide Content", &CustomColor::hideColor},
    {BlockerAction::allowWebsites, "Allow Websites", &CustomColor::allowColor},
    {BlockerAction::stripCookies, "Strip Cookies", &CustomColor::stripColor},
    {BlockerAction::blockWebsites, "Block Websites", &CustomColor::blockColor},
    {BlockerAction::allowContent, "Allow Content", &CustomColor::allowColor},
    {BlockerAction::secureWebsites, "Secure Websites", &CustomColor::secureColor},
    {BlockerAction::secureContent, "Secure Content", &CustomColor::secureColor},
}};

const ActionKind* ruleKind(BlockerAction action)
{
    for (const auto& kind : kRuleKinds) {
        if (kind.action == action) {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace

std::optional<QString> ruleKindTitle(BlockerAction action)
{
    const auto* kind = ruleKind(action);
    return kind ? std::optional(localized(kind->title)) : std::nullopt;
}

std::optional<QColor> ruleKindColor(BlockerAction action)
{
    const auto* kind = ruleKind(action);
    return kind ? std::optional(kind->color()) : std::nullopt;
}

} // namespace qm
