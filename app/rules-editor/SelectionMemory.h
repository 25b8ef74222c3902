#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

class AppState;

// The rule last selected in each profile's list: the state's restoration
// "crSelection", profile identifier to rule identifier ("" for none).

// The remembered rule of the profile; none without an entry.
std::optional<std::string> rememberedRuleID(const AppState& appState,
                                            std::string_view blockerProfileID);

// Remembers the rule in memory; the state is saved only when asked.
void rememberRuleID(AppState& appState, std::string_view blockerProfileID,
                    const std::string& ruleID, bool save);

} // namespace qm
