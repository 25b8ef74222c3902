/*
 * Turns a platform size and weight into a QFont built on the application font: the size is scaled
 * by 0.75 into typographic points and the weight snaps to the nearest of nine Qt weights. The
 * popover path first adjusts size and weight for Arabic.
 */
#include "app/controls/CustomFont.h"

#include "platform/System.h"

#include <QApplication>
#include <array>
#include <cmath>
#include <limits>

namespace qm {
namespace {

// A platform point is one pixel at 96 dots per inch, three quarters of a
// typographic point.
constexpr double kTypographicPointsPerPoint = 0.75;

struct WeightStep {
    double platformWeight;
    QFont::Weight qtWeight;
};

constexpr std::array<WeightStep, 9> kWeightSteps = {{
    {FontWeight::ultraLight, QFont::Thin},
    {FontWeight::thin, QFont::ExtraLight},
    {FontWeight::light, QFont::Light},
    {FontWeight::regular, QFont::Normal},
    {FontWeight::medium, QFont::Medium},
    {FontWeight::semibold, QFont::DemiBold},
    {FontWeight::bold, QFont::Bold},
    {FontWeight::heavy, QFont::ExtraBold},
    {FontWeight::black, QFont::Black},
}};

// The Qt weight nearest to a platform weight.
QFont::Weight qtWeight(double weight)
{
    // Starting at infinity lets the first step win the first comparison, and the strict < keeps
    // the earlier step on a tie; weight 0.1 lies 0.1 from regular and 0.13 from medium, so it
    // becomes Normal.
    auto nearest = kWeightSteps.front();
    double distance = std::numeric_limits<double>::infinity();
    for (const auto& step : kWeightSteps) {
        const double stepDistance = std::abs(step.platformWeight - weight);
        if (stepDistance < distance) {
            distance = stepDistance;
            nearest = step;
        }
    }
    return nearest.qtWeight;
}

} // namespace

FontSpec extensionFontSpec(double size, double weight, bool arabic)
{
    if (!arabic) {
        return {size, weight};
    }
    // Exact comparisons, so only the named constants match: medium at 13 becomes regular at 13.5,
    // semibold at 13 becomes 12, and any other weight at 13 becomes 14.5.
    if (weight == FontWeight::medium) {
        return {size + 0.5, FontWeight::regular};
    }
    if (weight == FontWeight::semibold) {
        return {size - 1, weight};
    }
    return {size + 1.5, weight};
}

QFont CustomFont::fontForSpec(const FontSpec& spec)
{
    QFont font = QApplication::font();
    // A platform size of 16 becomes 12 typographic points.
    font.setPointSizeF(spec.size * kTypographicPointsPerPoint);
    font.setWeight(qtWeight(spec.weight));
    return font;
}

QFont CustomFont::fontWithSizeAndWeight(double size, double weight)
{
    return fontForSpec({size, weight});
}

QFont CustomFont::defaultExtensionFontWithSize(double size, double weight)
{
    return fontForSpec(extensionFontSpec(size, weight, platform::firstPreferredLanguage() == "ar"));
}

} // namespace qm
