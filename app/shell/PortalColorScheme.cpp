/*
 * Reads the desktop portal's colour scheme over D-Bus once and follows its SettingChanged signal.
 * ask() sends an asynchronous Read. Its answer retries a subscription the gate refused at
 * construction, and colorSchemeFromValue decodes the answer into read() or failed().
 * settingChanged keeps only the appearance group's colour-scheme key and emits changed().
 */
#include "app/shell/PortalColorScheme.h"

#include "app/controls/InterfaceLog.h"
#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace qm {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// At most this many wrapping variants are taken off.
constexpr int kMaximumWrapping = 2;

} // namespace

std::optional<ColorSchemePreference> colorSchemeFromValue(const QVariant& value)
{
    QVariant unwrapped = value;
    // Up to two QDBusVariant layers are peeled, since Read answers a variant in a variant; a third
    // layer stays wrapped and so fails the uint check.
    for (int depth = 0;
         depth < kMaximumWrapping && unwrapped.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        unwrapped = unwrapped.value<QDBusVariant>().variant();
    }
    // Only an unsigned value counts: a variant holding the int 1, for example, gives nothing.
    if (unwrapped.metaType() != QMetaType::fromType<uint>()) {
        return std::nullopt;
    }
    switch (unwrapped.toUInt()) {
    case 0:
        return ColorSchemePreference::none;
    case 1:
        return ColorSchemePreference::dark;
    case 2:
        return ColorSchemePreference::light;
    // Numbers above 2 are not schemes this code knows, so they give nothing.
    default:
        return std::nullopt;
    }
}

// The default gate just makes the bus's own call, while another gate can refuse it.
PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : PortalColorScheme(
          std::move(bus),
          [](const std::function<bool()>& subscribeCall) { return subscribeCall(); }, parent)
{
}

PortalColorScheme::PortalColorScheme(QDBusConnection bus, SubscriptionGate gate, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_gate(std::move(gate))
{
    // The bus finds the slot by the names of its argument types; a process
    // knows this type's name only once it is registered.
    qRegisterMetaType<QDBusVariant>();
    subscribe();
}

bool PortalColorScheme::subscribe()
{
    // Once subscribed, later calls do nothing, so the slot is connected at most once.
    if (!m_subscribed && m_bus.isConnected()) {
        m_subscribed = m_gate([this] {
            return m_bus.connect(kPortalService, kPortalPath, kSettingsInterface,
                                 QStringLiteral("SettingChanged"), this,
                                 SLOT(settingChanged(QString, QString, QDBusVariant)));
        });
    }
    return m_subscribed;
}

PortalColorScheme::~PortalColorScheme() = default;

void PortalColorScheme::ask()
{
    if (!m_bus.isConnected()) {
        emit failed();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    message << kAppearanceGroup << kColorSchemeKey;
    // The watcher is a child of this object, so it goes with the object if no answer has come.
    // After an answer it deletes itself.
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(message, kReadTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The program's session bus may refuse the subscription while
                // it starts; by the answer it takes it.
                if (!subscribe()) {
                    interfaceLog().error(
                        "The desktop portal's changes of the colour scheme cannot be followed.");
                }
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An error reply, such as a time-out after kReadTimeoutMilliseconds, gives
                // failed(), as does a malformed value.
                const auto preference =
                    reply.isError() ? std::nullopt : colorSchemeFromValue(reply.argumentAt(0));
                if (preference) {
                    emit read(*preference);
                } else {
                    emit failed();
                }
            });
}

void PortalColorScheme::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value)
{
    if (group != kAppearanceGroup || key != kColorSchemeKey) {
        return;
    }
    // A malformed value in a live change is reported as none instead of being dropped.
    emit changed(colorSchemeFromValue(value.variant()).value_or(ColorSchemePreference::none));
}

} // namespace qm
