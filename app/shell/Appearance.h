#pragma once

#include "app/shell/PortalColorScheme.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace qm {

// Where the appearance comes from, first to last.
enum class AppearanceSource { variable, portal, platformPalette };

struct AppearanceDecision {
    bool dark = false;
    AppearanceSource source = AppearanceSource::platformPalette;

    friend bool operator==(const AppearanceDecision&, const AppearanceDecision&) = default;
};

// QUILLMERE_APPEARANCE "light" or "dark"; nothing for any other value.
std::optional<bool> appearanceFromVariable(std::string_view value);

// The variable when it names an appearance, else the portal's preference when
// it has one (dark or light), else the platform palette's lightness.
AppearanceDecision decideAppearance(std::optional<bool> variable,
                                    std::optional<ColorSchemePreference> portal,
                                    bool platformPaletteDark);

// Decides the application's appearance and applies it (our light or dark
// palette, through ApplicationAppearance), and follows the portal's live
// changes unless the variable fixed it. Made after the QApplication; main
// thread only. The bus (the session bus unless a test gives its own) is
// connected only when the portal is asked.
class Appearance final : public QObject {
    Q_OBJECT

public:
    using BusConnection = std::function<QDBusConnection()>;

    explicit Appearance(BusConnection bus = &QDBusConnection::sessionBus,
                        QObject* parent = nullptr);
    ~Appearance() override;

    bool isDark() const;
    AppearanceSource source() const { return m_decision.source; }
    // The portal was asked and has neither answered nor failed yet.
    bool waitingForPortal() const { return m_waitingForPortal; }

signals:
    // After the appearance changed and our palette of it was installed.
    void changed();

private:
    void decide(std::optional<ColorSchemePreference> portal);

    std::optional<bool> m_variable;
    bool m_platformPaletteDark;
    AppearanceDecision m_decision;
    bool m_waitingForPortal = false;
    std::unique_ptr<PortalColorScheme> m_portal;
};

} // namespace qm
