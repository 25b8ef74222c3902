#pragma once

#include "app/controls/CustomButtons.h"

namespace qm {

// The popover's plain push button (Cancel): the platform's button colour
// with a hairline border, so it sits quietly beside the default button in
// either appearance. Main thread only.
class PopoverButton final : public PaletteButton {
    Q_OBJECT
public:
    explicit PopoverButton(const QString& title = {}, QWidget* parent = nullptr);
};

} // namespace qm
