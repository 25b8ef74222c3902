#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>

class QDBusVariant;

namespace qm {

// The desktop portal's colour scheme: what the user prefers.
enum class ColorSchemePreference : std::uint32_t {
    none = 0,
    dark = 1,
    light = 2,
};

// The preference in a portal answer: a number, possibly wrapped in a
// variant (Read answers a variant in a variant); nothing for anything else.
std::optional<ColorSchemePreference> colorSchemeFromValue(const QVariant& value);

// Asks the desktop portal (org.freedesktop.appearance "color-scheme") on a
// bus, once and asynchronously, and listens for its changes. A bus that is not
// connected, a portal that does not answer within the time-out and a malformed
// answer give no preference. A subscription to the changes that the bus
// refuses at first (the program's session bus may while it starts) is tried
// again when the question is answered, and logged when it fails then too.
// Main thread only.
class PortalColorScheme final : public QObject {
    Q_OBJECT

public:
    static constexpr int kReadTimeoutMilliseconds = 500;

    // Stands before each subscription: calls `subscribe` (the bus's own call)
    // and gives its result, or refuses as a bus may.
    using SubscriptionGate = std::function<bool(const std::function<bool()>& subscribe)>;

    explicit PortalColorScheme(QDBusConnection bus, QObject* parent = nullptr);
    PortalColorScheme(QDBusConnection bus, SubscriptionGate gate, QObject* parent = nullptr);
    ~PortalColorScheme() override;

    // Sends the question; read() or failed() follows once.
    void ask();

signals:
    void read(ColorSchemePreference preference);
    void failed();
    // A live change of the preference (a malformed one counts as none).
    void changed(ColorSchemePreference preference);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    // Listens for SettingChanged once; whether it does.
    bool subscribe();

    QDBusConnection m_bus;
    SubscriptionGate m_gate;
    bool m_subscribed = false;
};

} // namespace qm
