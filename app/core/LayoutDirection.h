#pragma once

namespace qm {

// Whether the interface is laid out right to left; the Qt shell answers from
// the application's layout direction.
class LayoutDirection {
public:
    virtual ~LayoutDirection() = default;
    virtual bool isRightToLeft() const = 0;
};

// Without an interface: right to left when the first preferred language is
// Arabic, the one right-to-left language the application speaks.
class LanguageLayoutDirection final : public LayoutDirection {
public:
    bool isRightToLeft() const override;
};

} // namespace qm
