#pragma once

#include "app/core/LayoutDirection.h"

namespace qm {

// The application's layout direction (QGuiApplication::layoutDirection()),
// which the interface language sets. Main thread only.
class QtLayoutDirection final : public LayoutDirection {
public:
    bool isRightToLeft() const override;
};

} // namespace qm
