#pragma once

#include <QFont>

namespace qm {

// The platform's font weights, compared exactly where a font is adjusted.
namespace FontWeight {
inline constexpr double ultraLight = -0.8;
inline constexpr double thin = -0.6;
inline constexpr double light = -0.4;
inline constexpr double regular = 0.0;
inline constexpr double medium = 0.23;
inline constexpr double semibold = 0.3;
inline constexpr double bold = 0.4;
inline constexpr double heavy = 0.56;
inline constexpr double black = 0.62;
} // namespace FontWeight

// A system font as the interface asks for it: a size in points of the
// platform (one to a pixel at 96 dots per inch) and a platform weight.
struct FontSpec {
    double size = 0;
    double weight = FontWeight::regular;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The size and weight of the toolbar popover's font: the Arabic system font
// needs other sizes and weights than the Latin one.
FontSpec extensionFontSpec(double size, double weight, bool arabic);

// The interface's fonts. Main thread only.
class CustomFont {
public:
    CustomFont() = delete;

    // The system font of that size and weight.
    static QFont fontWithSizeAndWeight(double size, double weight);
    // The toolbar popover's font: adjusted when the first preferred language is
    // Arabic, else the same as fontWithSizeAndWeight().
    static QFont defaultExtensionFontWithSize(double size, double weight);

    static QFont fontForSpec(const FontSpec& spec);
};

} // namespace qm
