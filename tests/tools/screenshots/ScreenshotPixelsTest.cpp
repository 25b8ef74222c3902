#include "platform/Subprocess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using qmtest::ScopedEnvironment;

struct Probe {
    const char* picture;
    const char* name;
    QColor expected;
};

// What each picture must show at its named points: the track of an "on"
// switch, its knob, the main divider, the page and sidebar backgrounds, the
// popover's background, the toolbar popover's background and status dot, the
// main window's pane, sidebar and "Blocking is Off" bar, the ring of the
// switch and of the tab that have the keyboard focus, the edge of a selection
// in a list without the focus, and the profile names
// where their text is solid: white in the selected row of the focused list;
// else black in a light sidebar, white in a dark one ("sidebarAppearance" 2 in
// a light window), the label's white over the dark material in the dark
// appearance.
const Probe kProbes[] = {
    {"controls-light", "background", QColor(252, 252, 254)},
    {"controls-light", "divider", QColor(197, 197, 199)},
    {"controls-light", "switch-track", QColor(0, 122, 255)},
    {"controls-light", "switch-knob", QColor(255, 255, 255)},
    {"controls-light", "sidebar-material", QColor(232, 232, 234)},
    {"controls-dark", "background", QColor(50, 50, 50)},
    {"controls-dark", "divider", QColor(0, 0, 0)},
    {"controls-dark", "switch-track", QColor(10, 132, 255)},
    {"controls-dark", "switch-knob", QColor(255, 255, 255)},
    {"controls-dark", "sidebar-material", QColor(38, 38, 40)},
    {"controls-ar", "background", QColor(252, 252, 254)},
    {"controls-ar", "divider", QColor(197, 197, 199)},
    {"controls-ar", "switch-track", QColor(0, 122, 255)},
    {"controls-ar", "switch-knob", QColor(255, 255, 255)},
    {"popover-light", "popover-background", QColor(252, 252, 254)},
    {"popover-dark", "popover-background", QColor(50, 50, 50)},
    {"popover-ar", "popover-background", QColor(252, 252, 254)},
    {"toolbar-main-light", "popover-background", QColor(252, 252, 254)},
    {"toolbar-main-light", "status-on", QColor(48, 193, 88)},
    {"toolbar-main-dark", "popover-background", QColor(50, 50, 50)},
    {"toolbar-main-ar", "status-on", QColor(48, 193, 88)},
    {"toolbar-reloading-dark", "popover-background", QColor(50, 50, 50)},
    {"toolbar-error-light", "popover-background", QColor(252, 252, 254)},
    {"window-at-light", "detail-background", QColor(252, 252, 254)},
    {"window-at-light", "sidebar-material", QColor(232, 232, 234)},
    {"window-wr-dark", "detail-background", QColor(50, 50, 50)},
    {"window-wr-dark", "sidebar-material", QColor(38, 38, 40)},
    {"window-cr-ar", "detail-background", QColor(252, 252, 254)},
    {"window-cr-ar", "sidebar-material", QColor(232, 232, 234)},
    {"window-keyboard-light", "focus-ring", QColor(0, 122, 255)},
    {"window-keyboard-dark", "focus-ring", QColor(10, 132, 255)},
    {"window-keyboard-ar", "focus-ring", QColor(0, 122, 255)},
    {"window-keyboard-light", "selection-edge", QColor(128, 128, 128)},
    {"window-keyboard-dark", "selection-edge", QColor(150, 150, 150)},
    {"window-keyboard-ar", "selection-edge", QColor(128, 128, 128)},
    {"custom-rules-websites-light", "selection-edge", QColor(128, 128, 128)},
    {"custom-rules-websites-dark", "selection-edge", QColor(150, 150, 150)},
    {"custom-rules-websites-ar", "selection-edge", QColor(128, 128, 128)},
    {"preferences-keyboard-light", "tab-focus-ring", QColor(0, 122, 255)},
    {"preferences-keyboard-dark", "tab-focus-ring", QColor(10, 132, 255)},
    {"preferences-keyboard-ar", "tab-focus-ring", QColor(0, 122, 255)},
    {"window-banners-light", "status-banner", QColor(180, 50, 48)},
    {"window-banners-dark", "status-banner", QColor(180, 50, 48)},
    {"window-at-light", "name-selected", QColor(255, 255, 255)},
    {"window-at-light", "name-unselected", QColor(0, 0, 0)},
    {"window-at-dark", "name-selected", QColor(255, 255, 255)},
    {"window-at-dark", "name-unselected", QColor(223, 223, 223)},
    {"window-at-ar", "name-selected", QColor(255, 255, 255)},
    {"window-at-ar", "name-unselected", QColor(0, 0, 0)},
    {"window-vibrant-light", "name-selected", QColor(255, 255, 255)},
    {"window-vibrant-light", "name-unselected", QColor(255, 255, 255)},
    {"window-vibrant-dark", "name-selected", QColor(255, 255, 255)},
    {"window-vibrant-dark", "name-unselected", QColor(223, 223, 223)},
};

// The probes file of a picture: name -> pixel.
std::map<std::string, QPoint> readProbes(const std::filesystem::path& file)
{
    std::map<std::string, QPoint> probes;
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) {
        return probes;
    }
    for (const auto& line : QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3) {
            probes[fields[0].toStdString()] = QPoint(fields[1].toInt(), fields[2].toInt());
        }
    }
    return probes;
}

bool close(const QColor& a, const QColor& b)
{
    constexpr int kTolerance = 2;
    return std::abs(a.red() - b.red()) <= kTolerance &&
           std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance;
}

TEST(ScreenshotPixelsTest, PicturesShowThePalettesColoursAtTheirProbes)
{
    const std::filesystem::path runner = QM_OWN_DISPLAY_RUNNER;
    if (runner.empty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    }
    const qmtest::TempDir output;
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
    const ScopedEnvironment leaks("LSAN_OPTIONS", "suppressions=" QM_QT_LEAK_SUPPRESSIONS);
    // The program's own code runs on the main thread; its other threads are
    // Qt's and the X libraries', which ThreadSanitizer cannot see into.
    const ScopedEnvironment races("TSAN_OPTIONS", "report_bugs=0");
    const ScopedEnvironment noSessionBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const ScopedEnvironment screen("QM_XVFB_SCREEN", "2560x1600x24");
    const auto result = platform::runSubprocess(
        {runner.string(), QM_SCREENSHOTS_PROGRAM, "--output", output.path().string()},
        {std::chrono::minutes(3)});
    ASSERT_TRUE(result.succeeded()) << result.description();

    for (const auto& probe : kProbes) {
        const auto base = output.path() / probe.picture;
        const QImage picture(QString::fromStdString(base.string() + ".png"));
        ASSERT_FALSE(picture.isNull()) << probe.picture;
        const auto points = readProbes(base.string() + ".probes.tsv");
        const auto point = points.find(probe.name);
        ASSERT_NE(point, points.end()) << probe.picture << " " << probe.name;
        ASSERT_TRUE(picture.rect().contains(point->second)) << probe.picture << " " << probe.name;
        const QColor drawn = picture.pixelColor(point->second);
        EXPECT_TRUE(close(drawn, probe.expected))
            << probe.picture << " " << probe.name << ": " << drawn.name().toStdString()
            << ", expected " << probe.expected.name().toStdString();
    }
}

} // namespace
