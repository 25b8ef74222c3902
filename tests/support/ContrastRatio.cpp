/*
 * Computes WCAG 2 relative luminance by linearising each sRGB channel and weighting the three,
 * then derives the contrast ratio of two colours from their luminances.
 */
#include "support/ContrastRatio.h"

#include <algorithm>
#include <cmath>

namespace qmtest {

double relativeLuminance(const Srgb& color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(const Srgb& a, const Srgb& b)
{
    const double first = relativeLuminance(a);
    const double second = relativeLuminance(b);
    // The +0.05 terms keep black finite. White on black gives (1 + 0.05) / (0 + 0.05) = 21. The
    // order of the arguments doesn't matter.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace qmtest
