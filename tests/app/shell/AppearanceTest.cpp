/*
 * Tests how the application's light or dark appearance is decided and then followed. An
 * environment variable wins first, then the desktop portal's colour-scheme setting read over
 * D-Bus, then the platform palette. The pure functions that parse the variable, choose the source
 * and read the portal's value are checked from tables. Appearance takes a factory for its bus
 * connection, so tests can give it a bus that cannot connect, one that must not be touched, or a
 * private dbus-daemon carrying a StandInPortal. The bus tests wait for the asynchronous portal
 * question to end before checking the source, the palette and the changed signal.
 * PortalColorScheme is given a subscribe hook that can refuse, to show how the change subscription
 * is retried and when a refusal is logged.
 */
#include "app/shell/Appearance.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"
#include "app/controls/ThemedViews.h"
#include "platform/Log.h"
#include "support/ChildTestProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

using qm::AppearanceSource;
using qm::ColorSchemePreference;

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Wraps a value in a D-Bus variant, as the portal's Read reply carries it. Nesting the call builds
// the deeper layers the parsing table checks.
QVariant wrapped(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// The socket path cannot exist, so the connection stays disconnected and no portal question is
// left pending. The name lets Qt keep this connection apart from the others it holds.
QDBusConnection disconnectedBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                         QStringLiteral("qm-test-no-bus"));
}

// A bus the variable's appearance must never connect to.
QDBusConnection untouchableBus()
{
    // Calling the factory at all fails the test, yet a disconnected connection is still returned,
    // so the code under test can carry on.
    ADD_FAILURE() << "the bus was connected although the variable decides";
    return disconnectedBus();
}

// Only the exact lowercase words decide. Dark, auto and the empty string give no decision.
TEST(AppearanceTest, VariableValues)
{
    const struct {
        const char* value;
        std::optional<bool> dark;
    } cases[] = {
        {"light", false},       {"dark", true},     {"Dark", std::nullopt},
        {"auto", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::appearanceFromVariable(c.value), c.dark) << c.value;
    }
}

// A variable decision beats any portal answer, even against a dark platform palette. A portal with
// no preference, or no portal answer at all, leaves the platform palette to decide.
TEST(AppearanceTest, DecisionOrder)
{
    const struct {
        std::optional<bool> variable;
        std::optional<ColorSchemePreference> portal;
        bool platformDark;
        qm::AppearanceDecision expected;
    } cases[] = {
        {false, ColorSchemePreference::dark, true, {false, AppearanceSource::variable}},
        {true, std::nullopt, false, {true, AppearanceSource::variable}},
        {std::nullopt, ColorSchemePreference::dark, false, {true, AppearanceSource::portal}},
        {std::nullopt, ColorSchemePreference::light, true, {false, AppearanceSource::portal}},
        {std::nullopt,
         ColorSchemePreference::none,
         true,
         {true, AppearanceSource::platformPalette}},
        {std::nullopt, std::nullopt, false, {false, AppearanceSource::platformPalette}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::decideAppearance(c.variable, c.portal, c.platformDark), c.expected);
    }
}

// The portal value must be an unsigned 0, 1 or 2, meaning none, dark or light, unwrapped through
// at most two variant layers. A third layer, 3, a string, a signed int or an empty variant give no
// answer.
TEST(AppearanceTest, PortalAnswers)
{
    const struct {
        const char* name;
        QVariant value;
        std::optional<ColorSchemePreference> expected;
    } cases[] = {
        {"no preference", QVariant(0u), ColorSchemePreference::none},
        {"dark", QVariant(1u), ColorSchemePreference::dark},
        {"light", QVariant(2u), ColorSchemePreference::light},
        {"in a variant", wrapped(QVariant(1u)), ColorSchemePreference::dark},
        {"in a variant in a variant", wrapped(wrapped(QVariant(2u))), ColorSchemePreference::light},
        {"three variants deep", wrapped(wrapped(wrapped(QVariant(2u)))), std::nullopt},
        {"out of range", QVariant(3u), std::nullopt},
        {"a string", QVariant(QStringLiteral("dark")), std::nullopt},
        {"a signed number", QVariant(1), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::colorSchemeFromValue(c.value), c.expected) << c.name;
    }
}

TEST(AppearanceTest, TheVariableDecidesAndInstallsOurPalette)
{
    const qmtest::ScopedAppearance restore(false);
    for (const bool dark : {true, false}) {
        const qmtest::ScopedEnvironment variable("QUILLMERE_APPEARANCE", dark ? "dark" : "light");
        // The bus factory fails the test if called, so this shows the variable decides without any
        // D-Bus traffic.
        const qm::Appearance appearance(&untouchableBus);
        EXPECT_EQ(appearance.isDark(), dark);
        EXPECT_EQ(appearance.source(), AppearanceSource::variable);
        // Deciding also applies the appearance application-wide: the shared instance, the
        // palette's window colour, and a proxy style over Fusion.
        EXPECT_EQ(qm::ApplicationAppearance::instance().isDark(), dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  qm::systemColor(qm::SystemColor::windowBackground, dark));
        const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->baseStyle()->name(), QStringLiteral("fusion"));
    }
}

// sepia is neither accepted word, so it is logged and ignored. With a bus that cannot connect, the
// platform palette decides at once instead of after a pending question.
TEST(AppearanceTest, AnUnknownVariableIsLoggedAndWithoutABusThePlatformPaletteDecides)
{
    const qmtest::ScopedAppearance restore(true);
    const qmtest::ScopedEnvironment variable("QUILLMERE_APPEARANCE", "sepia");
    const platform::LogCapture log;
    const qm::Appearance appearance(&disconnectedBus);
    EXPECT_FALSE(appearance.waitingForPortal());
    EXPECT_TRUE(log.contains("QUILLMERE_APPEARANCE is neither light nor dark; it is ignored."));
    EXPECT_EQ(appearance.source(), AppearanceSource::platformPalette);
    // The offscreen platform's palette is light.
    EXPECT_FALSE(appearance.isDark());
}

// The desktop portal's settings as a test sets them.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // What Read returns to every caller; tests change it between questions.
    QVariant answer;

public slots:
    // Exported under the Settings interface, Read gives the same answer for every namespace and
    // key.
    QDBusVariant Read(const QString&, const QString&) { return QDBusVariant(answer); }
};

// A private session bus of its own (dbus-daemon), with a client connection
// and one for the stand-in portal.
class PrivateBus {
public:
    // Starts dbus-daemon with its socket in a temporary folder and takes the address it prints as
    // its first line. If the program is missing or prints nothing within ten seconds, the address
    // stays empty and started() is false.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return;
        }
        // --nofork keeps the daemon as this QProcess, so terminate() in the destructor stops it.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1"),
                                QStringLiteral("--address=unix:dir=") +
                                    QString::fromStdString(m_folder.path().string())});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        // Qt keeps named connections until they are dropped. Dropping both here lets the next
        // test's connectToBus under the same names open fresh connections to its own daemon
        // instead of reusing ones to a stopped one.
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-test-portal"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    bool started() const { return !m_address.isEmpty(); }
    std::string address() const { return m_address.toStdString(); }

    QDBusConnection client() const
    {
        // Repeated calls return the connection Qt already holds under this name, until the
        // destructor drops it.
        return QDBusConnection::connectToBus(m_address, QStringLiteral("qm-test-client"));
    }

    // Puts the stand-in portal on the bus.
    bool servePortal(StandInPortal& portal) const
    {
        QDBusConnection service =
            QDBusConnection::connectToBus(m_address, QStringLiteral("qm-test-portal"));
        // Clients reach Read only once both the well-known service name and the object path are
        // claimed. The connection stays open under its name after this returns.
        return service.registerService(kPortalService) &&
               service.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots);
    }

    // Emits the change signal from the portal's own connection, with the namespace and key the
    // appearance listens for and the new value in a variant. The named connection exists only
    // after servePortal, so that must run first for the signal to go out.
    void settingChanged(const QVariant& value) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettingsInterface,
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection(QStringLiteral("qm-test-portal")).send(signal);
    }

private:
    qmtest::TempDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// The appearance with no variable set, on a private bus with the stand-in
// portal (or none, until servePortal()).
class PortalAppearanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.started()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
    }

    // The answer is set before the portal is served, so even the first Read sees it.
    void servePortal(const QVariant& answer)
    {
        portal.answer = answer;
        ASSERT_TRUE(bus.servePortal(portal));
    }

    // Each test starts light with the variable unset, so only the portal or the platform palette
    // can decide.
    const qmtest::ScopedAppearance restore{false};
    const qmtest::ScopedEnvironment variable{"QUILLMERE_APPEARANCE", std::nullopt};
    PrivateBus bus;
    StandInPortal portal;
};

TEST_F(PortalAppearanceTest, ThePortalDecidesWhenItPrefersAnAppearance)
{
    const struct {
        const char* name;
        QVariant answer;
        bool dark;
        AppearanceSource source;
    } cases[] = {
        {"no preference", wrapped(QVariant(0u)), false, AppearanceSource::platformPalette},
        {"dark", wrapped(QVariant(1u)), true, AppearanceSource::portal},
        {"light", wrapped(QVariant(2u)), false, AppearanceSource::portal},
        {"malformed", QVariant(QStringLiteral("dark")), false, AppearanceSource::platformPalette},
    };
    // The portal is served once, and each case changes its answer before a fresh Appearance asks.
    servePortal({});
    for (const auto& c : cases) {
        portal.answer = c.answer;
        // The application is first set to the opposite appearance. That way the check on the
        // shared instance proves the new Appearance applied its own decision.
        qm::ApplicationAppearance::instance().apply(!c.dark);
        const qm::Appearance appearance([this] { return bus.client(); });
        ASSERT_TRUE(qmtest::waitUntil([&] { return !appearance.waitingForPortal(); })) << c.name;
        EXPECT_EQ(appearance.source(), c.source) << c.name;
        EXPECT_EQ(appearance.isDark(), c.dark) << c.name;
        EXPECT_EQ(qm::ApplicationAppearance::instance().isDark(), c.dark) << c.name;
    }
}

TEST_F(PortalAppearanceTest, WithoutAPortalOnTheBusThePlatformPaletteDecides)
{
    // The daemon runs but no one owns the portal's name, so the question fails instead of waiting
    // forever, and the platform palette decides.
    const qm::Appearance appearance([this] { return bus.client(); });
    ASSERT_TRUE(qmtest::waitUntil([&] { return !appearance.waitingForPortal(); }));
    EXPECT_EQ(appearance.source(), AppearanceSource::platformPalette);
    EXPECT_FALSE(appearance.isDark());
}

TEST_F(PortalAppearanceTest, ALiveChangeOfThePortalRecoloursAShownView)
{
    servePortal(wrapped(QVariant(2u)));
    qm::Appearance appearance([this] { return bus.client(); });
    ASSERT_TRUE(qmtest::waitUntil([&] { return appearance.source() == AppearanceSource::portal; }));
    int changes = 0;
    QObject::connect(&appearance, &qm::Appearance::changed, [&changes] { ++changes; });

    qm::BackgroundView view;
    view.resize(40, 40);
    view.show();
    // This is the colour the view shows at its centre under the portal's light answer.
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(view, {20, 20}), QColor(252, 252, 254)));

    // 1 means dark. The shown view must repaint with the dark window colour without being
    // recreated, and changed must fire exactly once.
    bus.settingChanged(QVariant(1u));
    ASSERT_TRUE(qmtest::waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(qmtest::sameColor(qmtest::pixelAt(view, {20, 20}),
                                  qm::systemColor(qm::SystemColor::windowBackground, true)));

    // 0 means no preference, so the source falls back to the platform palette, which is light
    // here.
    bus.settingChanged(QVariant(0u));
    ASSERT_TRUE(qmtest::waitUntil([&] { return !appearance.isDark(); }));
    EXPECT_EQ(appearance.source(), AppearanceSource::platformPalette);
}

// The program's session bus may refuse the subscription to the changes while
// the program starts: it is taken when the question is answered or fails, and
// the changes are heard after, of a portal there then or one that comes later.
TEST_F(PortalAppearanceTest, ASubscriptionRefusedAtTheStartIsTakenWhenTheQuestionEnds)
{
    // The portal comes on the bus after the first question has failed.
    const struct {
        const char* name;
        bool answered;
        ColorSchemePreference change;
    } cases[] = {
        {"no portal yet", false, ColorSchemePreference::dark},
        {"the portal answers", true, ColorSchemePreference::light},
    };
    // The log is captured over both cases, so the count at the end shows the refusal at the start
    // is never reported.
    const platform::LogCapture log;
    for (const auto& c : cases) {
        int tries = 0;
        qm::PortalColorScheme scheme(
            bus.client(), [&tries](const auto& subscribe) { return ++tries > 1 && subscribe(); });
        ASSERT_EQ(tries, 1) << c.name;
        std::optional<bool> answered;
        std::optional<ColorSchemePreference> changed;
        QObject::connect(&scheme, &qm::PortalColorScheme::read, [&answered] { answered = true; });
        QObject::connect(&scheme, &qm::PortalColorScheme::failed,
                         [&answered] { answered = false; });
        QObject::connect(&scheme, &qm::PortalColorScheme::changed,
                         [&changed](ColorSchemePreference preference) { changed = preference; });
        scheme.ask();
        ASSERT_TRUE(qmtest::waitUntil([&answered] { return answered.has_value(); })) << c.name;
        EXPECT_EQ(answered, c.answered) << c.name;
        EXPECT_EQ(tries, 2) << c.name;
        if (!c.answered) {
            // After the failed question the portal appears only now, and its change must still be
            // heard.
            servePortal(wrapped(QVariant(1u)));
        }
        // The cast only round-trips if dark and light have the wire values the parsing table uses,
        // 1 and 2.
        bus.settingChanged(QVariant(static_cast<uint>(c.change)));
        ASSERT_TRUE(qmtest::waitUntil([&changed] { return changed.has_value(); })) << c.name;
        EXPECT_EQ(changed, c.change) << c.name;
    }
    EXPECT_EQ(log.count("The desktop portal's changes of the colour scheme cannot be followed."),
              0u);
}

// Run alone in a process of its own (below), where nothing else has used the
// type of the portal's values yet, as in the program.
TEST_F(PortalAppearanceTest, DISABLED_TheFirstUseInAProcessFollowsThePortal)
{
    const platform::LogCapture log;
    // Without a hook the real subscription is used. The question fails because no portal is served
    // yet, but the portal served afterwards still delivers its change.
    qm::PortalColorScheme scheme(bus.client());
    bool ended = false;
    std::optional<ColorSchemePreference> changed;
    QObject::connect(&scheme, &qm::PortalColorScheme::failed, [&ended] { ended = true; });
    QObject::connect(&scheme, &qm::PortalColorScheme::changed,
                     [&changed](ColorSchemePreference preference) { changed = preference; });
    scheme.ask();
    ASSERT_TRUE(qmtest::waitUntil([&ended] { return ended; }));
    EXPECT_EQ(log.count("The desktop portal's changes of the colour scheme cannot be followed."),
              0u);
    servePortal(wrapped(QVariant(2u)));
    bus.settingChanged(QVariant(1u));
    ASSERT_TRUE(qmtest::waitUntil([&changed] { return changed.has_value(); }));
    EXPECT_EQ(changed, ColorSchemePreference::dark);
}

TEST(PortalColorSchemeTest, TheFirstUseInAProcessFollowsThePortal)
{
    // Reruns the disabled test by its full name in another process. This test passes only if that
    // process starts and the run succeeds.
    qmtest::ChildTestProcess child(
        "PortalAppearanceTest.DISABLED_TheFirstUseInAProcessFollowsThePortal");
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.succeeded());
}

TEST_F(PortalAppearanceTest, ASubscriptionRefusedAgainWhenThePortalAnswersIsLogged)
{
    servePortal(wrapped(QVariant(1u)));
    const platform::LogCapture log;
    int tries = 0;
    // Every subscription attempt is refused. The portal's answer must still arrive through read,
    // and the second refusal, when the question ends, is logged exactly once.
    qm::PortalColorScheme scheme(bus.client(), [&tries](const auto&) {
        ++tries;
        return false;
    });
    std::optional<ColorSchemePreference> answer;
    QObject::connect(&scheme, &qm::PortalColorScheme::read,
                     [&answer](ColorSchemePreference preference) { answer = preference; });
    scheme.ask();
    ASSERT_TRUE(qmtest::waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(answer, ColorSchemePreference::dark) << "the answer counts all the same";
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(log.count("The desktop portal's changes of the colour scheme cannot be followed."),
              1u);
}

// The program's own connection: the session bus the environment names. Qt
// keeps that connection for the process, so this is the only test of the
// program that takes it.
TEST_F(PortalAppearanceTest, TheSessionBusOfTheProgramFollowsAPortalThatStartsLater)
{
    // The default session bus is pointed at the private daemon before the Appearance, built
    // without a factory, first opens it. The portal is served only after the question has ended,
    // and a later change must still switch the source to the portal.
    const qmtest::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    qm::Appearance appearance;
    ASSERT_TRUE(qmtest::waitUntil([&] { return !appearance.waitingForPortal(); }));
    EXPECT_EQ(appearance.source(), AppearanceSource::platformPalette);

    servePortal(wrapped(QVariant(2u)));
    bus.settingChanged(QVariant(1u));
    ASSERT_TRUE(qmtest::waitUntil([&] { return appearance.isDark(); }));
    EXPECT_EQ(appearance.source(), AppearanceSource::portal);
    // A second change shows the subscription stays in place after the first change, not just for
    // one signal.
    bus.settingChanged(QVariant(2u));
    ASSERT_TRUE(qmtest::waitUntil([&] { return !appearance.isDark(); }));
}

} // namespace

#include "AppearanceTest.moc"
