#pragma once

#include "model/BlockerTypes.h"

#include <QColor>
#include <QString>
#include <optional>

namespace qm {

// What the interface shows of a rule's action: its kind ("Block Content" ...,
// localised) and its colour from the palette, decided at each call. Nothing
// for an action outside 1 to 8.
std::optional<QString> ruleKindTitle(BlockerAction action);
std::optional<QColor> ruleKindColor(BlockerAction action);

} // namespace qm
