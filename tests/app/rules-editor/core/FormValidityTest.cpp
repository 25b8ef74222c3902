/*
 * Checks formIsComplete, which decides whether the rule form can be submitted, against one table
 * of form states. Each case starts from a FormState that sets only the action and may change a
 * field or two through a lambda. The expectations show what each action needs: a name, a filter
 * and selector, resources and loads, and a website count that agrees with the domain type. An
 * action value outside the named ones is never complete.
 */
#include "app/rules-editor/core/FormValidity.h"

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::FormState;

FormState state(BlockerAction action)
{
    // Only the action is set, so every other field keeps its declared default. The cases read
    // those defaults as: a name given, selector and filter empty, some resource and load checked,
    // no websites, and a domain type that takes none.
    return {.action = action};
}

TEST(FormValidityTest, TheButtonFollowsTheActionsNeeds)
{
    // The state is taken by value, so each case edits its own copy and the state it was given
    // stays as built.
    const auto with = [](FormState s, auto change) {
        change(s);
        return s;
    };
    const struct {
        const char* what;
        FormState state;
        bool complete;
    } cases[] = {
        {"block: the name alone", state(BlockerAction::blockContent), true},
        {"block: no name",
         with(state(BlockerAction::blockContent), [](auto& s) { s.nameEmpty = true; }), false},
        {"block: selector without filter",
         with(state(BlockerAction::blockContent), [](auto& s) { s.selectorEmpty = false; }), false},
        {"block: filter and selector",
         with(state(BlockerAction::blockContent),
              [](auto& s) {
                  // Once a block rule has a selector it also needs a filter. With both filled it
                  // is complete again.
                  s.selectorEmpty = false;
                  s.filterEmpty = false;
              }),
         true},
        {"block: regex needs a filter",
         with(state(BlockerAction::secureContent), [](auto& s) { s.regularExpression = true; }),
         false},
        {"block: no resource checked",
         with(state(BlockerAction::allowContent), [](auto& s) { s.anyResourceChecked = false; }),
         false},
        {"cookies: no load checked",
         with(state(BlockerAction::stripCookies), [](auto& s) { s.anyLoadChecked = false; }),
         false},
        {"block: specified websites but none",
         with(state(BlockerAction::blockContent),
              [](auto& s) { s.domainType = BlockerDomainType::specifiedWebsites; }),
         false},
        {"block: websites with all websites",
         with(state(BlockerAction::blockContent), [](auto& s) { s.websites = 1; }), false},
        {"block: websites except",
         with(state(BlockerAction::blockContent),
              [](auto& s) {
                  // Listed websites pass only with a domain type that uses them. Two websites
                  // under exceptWebsites are complete, but one website under the default type is
                  // not.
                  s.websites = 2;
                  s.domainType = BlockerDomainType::exceptWebsites;
              }),
         true},
        {"hide: no selector", state(BlockerAction::hideContent), false},
        {"hide: selector",
         with(state(BlockerAction::hideContent), [](auto& s) { s.selectorEmpty = false; }), true},
        {"hide: regex without filter",
         with(state(BlockerAction::hideContent),
              [](auto& s) {
                  // The regular-expression flag needs a filter even for a hide rule, which the
                  // selector alone would otherwise complete.
                  s.selectorEmpty = false;
                  s.regularExpression = true;
              }),
         false},
        {"hide: types are not looked at",
         with(state(BlockerAction::hideContent),
              [](auto& s) {
                  s.selectorEmpty = false;
                  s.anyResourceChecked = false;
              }),
         false},
        {"block websites: none", state(BlockerAction::blockWebsites), false},
        {"block websites: one, any domain type",
         with(state(BlockerAction::blockWebsites), [](auto& s) { s.websites = 1; }), true},
        {"secure websites: no name",
         with(state(BlockerAction::secureWebsites),
              [](auto& s) {
                  // A website action still needs a name, whatever its website count.
                  s.websites = 1;
                  s.nameEmpty = true;
              }),
         false},
        {"allow websites: no load",
         with(state(BlockerAction::allowWebsites),
              [](auto& s) {
                  // An allow-websites rule also needs a load checked.
                  s.websites = 1;
                  s.anyLoadChecked = false;
              }),
         false},
        {"another action", state(static_cast<BlockerAction>(9)), false},
    };
    for (const auto& c : cases) {
        // The case's text is streamed into the failure message so a failing row can be found in
        // the table.
        EXPECT_EQ(qm::formIsComplete(c.state), c.complete) << c.what;
    }
}

} // namespace
