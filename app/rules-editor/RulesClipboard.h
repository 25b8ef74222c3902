#pragma once

#include <QByteArray>
#include <optional>

namespace qm {

// Custom rules on the application's clipboard: one format,
// CustomRule::kPasteboardType, holding the payload of
// model/CustomRulePasteboard.h. Main thread only.

// The clipboard holds custom rules.
bool clipboardHasCustomRules();
// The clipboard's payload of custom rules; none when it holds none.
std::optional<QByteArray> customRulesOnClipboard();
// Puts the payload on the clipboard in place of what it held.
void putCustomRulesOnClipboard(const QByteArray& payload);
void clearClipboard();

} // namespace qm
