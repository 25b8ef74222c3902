#pragma once

#include "tools/screenshots/ProbeRecorder.h"
#include "tools/screenshots/Screens.h"

#include <QWidget>
#include <memory>

namespace qm::screenshots {

// The custom-rule page on a profile with a rule of each of the eight
// actions, kept in stores of a temporary home.
std::unique_ptr<QWidget> makeCustomRulesScreen(ProbeRecorder& probes);
// The page with the rule form open on the sample rule.
std::unique_ptr<QWidget> makeCustomRuleFormScreen(ProbeRecorder& probes);
// The page on the default profile without rules: the pane's invitation and
// its add-examples button.
std::unique_ptr<QWidget> makeEmptyCustomRulesScreen(ProbeRecorder& probes);
// The page showing what a search for a word of one rule's name found.
std::unique_ptr<QWidget> makeCustomRulesSearchScreen(ProbeRecorder& probes);
// The page showing the website rule, whose long name the list cuts, selected
// in a list without the focus.
std::unique_ptr<QWidget> makeCustomRulesWebsitesScreen(ProbeRecorder& probes);
// The list's context menu for an enabled and a disabled rule selected.
ScreenView makeCustomRulesMenuScreen(ProbeRecorder& probes);

} // namespace qm::screenshots
