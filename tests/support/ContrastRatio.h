#pragma once

namespace qmtest {

// An opaque sRGB colour, each component from 0 to 1.
struct Srgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// The relative luminance and contrast ratio of WCAG 2: from 1:1 (the same
// colour) to 21:1 (black on white). Text needs 4.5:1 at level AA, the lines
// and fills that show a control and its state 3:1.
double relativeLuminance(const Srgb& color);
double contrastRatio(const Srgb& a, const Srgb& b);

} // namespace qmtest
