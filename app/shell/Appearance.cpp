/*
 * Decides once, at construction, whether the interface is dark. It takes the QUILLMERE_APPEARANCE
 * variable first, then the desktop portal's colour-scheme preference, then the darkness of the
 * platform palette, and applies the result through ApplicationAppearance. Appearance forwards that
 * singleton's changed signal as its own. When the variable decides, no portal is made and no bus
 * is connected. Otherwise the portal is asked asynchronously: each answer and each later change
 * runs decide() again, and an answer or a failure clears the waiting flag.
 */
#include "app/shell/Appearance.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/InterfaceLog.h"

#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>

namespace qm {
namespace {

std::optional<bool> appearanceVariable()
{
    const char* value = std::getenv("QUILLMERE_APPEARANCE");
    // An unset variable and an empty one both leave the choice to the portal and the palette; only
    // a non-empty value that is neither word is logged.
    if (!value || !*value) {
        return std::nullopt;
    }
    const auto appearance = appearanceFromVariable(value);
    if (!appearance) {
        interfaceLog().error("QUILLMERE_APPEARANCE is neither light nor dark; it is ignored.");
    }
    return appearance;
}

// The platform's palette, as it was before ours was first installed.
bool platformPaletteIsDark()
{
    // Qt's lightness runs from 0 to 255, so anything below 128 is the darker half. The static
    // keeps the first reading for every later Appearance.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

} // namespace

std::optional<bool> appearanceFromVariable(std::string_view value)
{
    if (value == "dark") {
        return true;
    }
    if (value == "light") {
        return false;
    }
    return std::nullopt;
}

AppearanceDecision decideAppearance(std::optional<bool> variable,
                                    std::optional<ColorSchemePreference> portal,
                                    bool platformPaletteDark)
{
    if (variable) {
        return {*variable, AppearanceSource::variable};
    }
    // A portal preference that is neither dark nor light, or no preference at all (nullopt equals
    // neither), falls through to the palette.
    if (portal == ColorSchemePreference::dark || portal == ColorSchemePreference::light) {
        return {*portal == ColorSchemePreference::dark, AppearanceSource::portal};
    }
    return {platformPaletteDark, AppearanceSource::platformPalette};
}

Appearance::Appearance(BusConnection bus, QObject* parent)
    : QObject(parent)
    , m_variable(appearanceVariable())
    , m_platformPaletteDark(platformPaletteIsDark())
{
    // Connected before the first decide(), so a change announced by that first apply() is
    // forwarded as well.
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &Appearance::changed);
    // Decides at once without the portal, so isDark() and source() hold a value while the portal
    // has not yet answered.
    decide(std::nullopt);
    if (m_variable) {
        return;
    }
    m_portal = std::make_unique<PortalColorScheme>(bus());
    connect(m_portal.get(), &PortalColorScheme::read, this,
            [this](ColorSchemePreference preference) {
                m_waitingForPortal = false;
                decide(preference);
            });
    connect(m_portal.get(), &PortalColorScheme::failed, this,
            [this] { m_waitingForPortal = false; });
    connect(m_portal.get(), &PortalColorScheme::changed, this,
            [this](ColorSchemePreference preference) { decide(preference); });
    // Set before ask(), so an answer or a failure that arrives inside ask() still leaves the flag
    // false.
    m_waitingForPortal = true;
    m_portal->ask();
}

Appearance::~Appearance() = default;

bool Appearance::isDark() const
{
    return m_decision.dark;
}

void Appearance::decide(std::optional<ColorSchemePreference> portal)
{
    m_decision = decideAppearance(m_variable, portal, m_platformPaletteDark);
    ApplicationAppearance::instance().apply(m_decision.dark);
}

} // namespace qm
