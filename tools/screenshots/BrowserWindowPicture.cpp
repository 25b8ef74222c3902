/*
 * Captures two screenshots of helper windows. It paints a backdrop over the primary screen, sets
 * environment variables for the helper's scale, renderer and theme, starts the helper through
 * BrowserWindowClient and sends it JSON commands. It then polls with eventually until the helper
 * reports the expected state and the screen shows it, and grabs that area of the screen into a
 * PNG. The browser picture also serves a fixed page through SiteProxy, clicks the toolbar button
 * and waits for the popover and the page's header before grabbing the window and popover together.
 * Every failure prints a reason and returns false.
 */
#include "tools/screenshots/BrowserWindowPicture.h"

#include "platform/Bundle.h"
#include "tools/browser-window-driver/BrowserWindowClient.h"
#include "tools/browser-window-driver/SiteProxy.h"
#include "tools/screenshots/ToolbarPopoverPictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace qm::screenshots {
namespace {

using Json = BrowserWindowClient::Json;

// The helper is pointed at SiteProxy, which is given kPageHtml for this address.
constexpr const char* kBrowsedPage = "http://news.example.com/today";
// The page's header, the first thing under the toolbar on its left edge.
constexpr QColor kPageHeaderColour(0x12, 0x3a, 0x6b);

// The header's background in this style must stay equal to kPageHeaderColour, or pageShows never
// finds it and the picture fails after its 60-second wait.
constexpr const char* kPageHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Example News</title>
<style>
  body { margin: 0; font-family: sans-serif; color: #1d1d1f; background: #fff; }
  header { background: #123a6b; color: #fff; padding: 18px 40px; font-size: 26px; font-weight: 700; }
  nav { background: #f2f4f7; padding: 10px 40px; font-size: 14px; color: #445; }
  main { display: flex; gap: 40px; padding: 30px 40px; }
  article { flex: 3; }
  h1 { font-size: 30px; margin: 0 0 10px; }
  .meta { color: #778; font-size: 13px; margin-bottom: 18px; }
  p { line-height: 1.6; font-size: 16px; }
  aside { flex: 1; }
  .box { border: 1px solid #dde; border-radius: 8px; padding: 14px; margin-bottom: 16px; font-size: 14px; }
  .ad { background: #fff4d6; border-color: #f0d080; text-align: center; color: #8a6a10; height: 160px; }
</style></head>
<body>
<header>Example News</header>
<nav>World &nbsp;·&nbsp; Business &nbsp;·&nbsp; Science &nbsp;·&nbsp; Culture &nbsp;·&nbsp; Sport</nav>
<main>
<article>
<h1>City opens its first car-free market street</h1>
<div class="meta">Today · 4 min read</div>
<p>After two years of planning, the old market street reopened this morning for people on foot and
on bicycles only. Traders report busier mornings, and the council plans to extend the trial to two
more streets next spring.</p>
<p>Residents were invited to a first walk along the new street, where benches, trees and a small
stage replace the former parking spaces.</p>
</article>
<aside>
<div class="box ad">Advertisement</div>
<div class="box"><b>Most read</b><br>Rail line reopens<br>New library hours<br>Weekend weather</div>
</aside>
</main>
</body></html>
)";

// Sets an environment variable for the life of the object.
class EnvironmentSetting {
public:
    // Records whether the variable was set, and its old value, before setting the new one; an
    // absent value unsets the variable.
    EnvironmentSetting(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    // Restores the earlier state, unsetting the variable if it had not been set before.
    ~EnvironmentSetting() { set(m_previous); }
    // Copies are forbidden because each copy would restore the variable again when destroyed.
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value) {
            qputenv(m_name, *value);
        } else {
            qunsetenv(m_name);
        }
    }

    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// Polls the condition about every 100 ms until it holds or the limit has passed, processing Qt
// events between tries. After the deadline it checks once more, so a condition that becomes true
// at the last moment still counts.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        // The backdrop paints once the display has mapped it.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// Reads x, y, width and height, rounding each to an int. A missing or non-numeric key gives 0 and
// a non-object gives an empty rectangle, which is why callers test width() > 0 to recognise a real
// reply; {"x": 10.6, "width": 300} gives QRect(11, 0, 300, 0).
QRect rectangleOf(const Json& json)
{
    if (!json.is_object()) {
        return {};
    }
    const auto number = [&json](const char* key) {
        const auto value = json.find(key);
        return value != json.end() && value->is_number() ? qRound(value->get<double>()) : 0;
    };
    return QRect(number("x"), number("y"), number("width"), number("height"));
}

// A desktop behind the window, so the screen around it is not black.
class Backdrop final : public QWidget {
public:
    // Frameless, kept at the bottom and covering the primary screen's geometry; events are
    // processed right after show so it is mapped before the helper window opens.
    explicit Backdrop(bool dark)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
        , m_dark(dark)
    {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
        QCoreApplication::processEvents();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The gradient runs from top to bottom, with darker colours for the dark variant.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_dark ? QColor(44, 50, 64) : QColor(214, 224, 236));
        gradient.setColorAt(1, m_dark ? QColor(24, 27, 35) : QColor(186, 199, 214));
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    bool m_dark;
};

// Whether the page's header shows on the screen in the strip under the
// button's bottom edge at the window's left: the web process paints after
// the load ends, late on a busy machine.
bool pageShows(const QRect& window, const QRect& button)
{
    // Grabs a strip 4 pixels wide, 4 pixels in from the window's left edge, starting at the
    // button's bottom edge and three button heights tall; only its first column is examined.
    const QImage strip =
        QGuiApplication::primaryScreen()
            ->grabWindow(0, window.x() + 4, button.bottom(), 4, button.height() * 3)
            .toImage();
    for (int y = 0; y < strip.height(); ++y) {
        const QColor pixel = strip.pixelColor(0, y);
        // A pixel matches when its summed channel differences are at most 12; a pixel of (0x14,
        // 0x3c, 0x6d) differs by 2 + 2 + 2 = 6 and counts.
        if (std::abs(pixel.red() - kPageHeaderColour.red()) +
                std::abs(pixel.green() - kPageHeaderColour.green()) +
                std::abs(pixel.blue() - kPageHeaderColour.blue()) <=
            12) {
            return true;
        }
    }
    return false;
}

// Always returns false, so callers can write return fail(...).
bool fail(const char* reason, const char* picture = "the browser window picture")
{
    std::fprintf(stderr, "qm-screenshots: %s: %s\n", picture, reason);
    return false;
}

// Whether the area of the screen shows more than one colour: drawn.
bool drawn(const QRect& area)
{
    // Compares every pixel with the top-left one; a single uniform colour, or an empty area, gives
    // false.
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != shown.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// The file's path goes to standard output only after the picture was saved.
bool savePicture(const QRect& area, const QString& file)
{
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(
        0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull() || !picture.save(file)) {
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

bool drawBrowserWindowPicture(const QString& variant, bool dark, const QDir& output)
{
    storeToolbarHomeStatus();
    // The backdrop and the proxy live until the function returns, after the picture has been
    // saved.
    const Backdrop backdrop(dark);
    const SiteProxy site({{kBrowsedPage, {"text/html; charset=utf-8", kPageHtml}}});
    // The window at the pictures' scale, drawing its page where a picture
    // of the screen sees it.
    const EnvironmentSetting scale("GDK_SCALE", qgetenv("QT_SCALE_FACTOR"));
    // These settings exist before the helper is started, so it inherits them, and they are
    // restored when the function returns.
    const EnvironmentSetting renderer("WEBKIT_DISABLE_DMABUF_RENDERER", QByteArray("1"));
    const EnvironmentSetting theme("GTK_THEME",
                                   dark ? std::optional(QByteArray("Adwaita:dark")) : std::nullopt);

    // Starts the helper with a "browse" command routed through the proxy to the page.
    BrowserWindowClient window(platform::Bundle::helperExecutable("quillmere-browser-host"),
                               {"browse", "--proxy", site.proxyUrl(), kBrowsedPage});
    if (!window.connected()) {
        return fail("the window did not open");
    }
    // The reply must carry ok set to true; a missing ok key counts as a failure.
    if (!window.command(Json{{"command", "waitForLoad"}}).value("ok", false)) {
        return fail("the page did not load");
    }
    // The button has its place once the window is laid out on the screen.
    Json toolbar;
    // toolbar keeps the last reply, whose window and button rectangles are used below. The wait
    // ends when the window has a width and there is exactly one toolbar item whose x is above 0.
    const bool laidOut = eventually(
        [&] {
            toolbar = window.command(Json{{"command", "toolbarState"}});
            return rectangleOf(toolbar["window"]).width() > 0 && toolbar["items"].size() == 1 &&
                   rectangleOf(toolbar["items"][0]["rect"]).x() > 0;
        },
        std::chrono::seconds(30));
    if (!laidOut) {
        return fail("the window has no toolbar button on the screen");
    }
    // The click's reply is not checked; the following poll is what confirms that the popover
    // opened.
    window.command(Json{{"command", "clickButton"}});
    Json popover;
    const bool settled = eventually(
        [&] {
            // The popover's state sits under "value"; the wait ends when it reports open and its
            // block button reports enabled.
            popover = window.command(Json{{"command", "popoverState"}}).value("value", Json());
            const auto& block = popover["controls"]["blockButton"];
            return popover.value("open", false) && block.value("enabled", false);
        },
        std::chrono::seconds(30));
    if (!settled) {
        return fail("the popover did not open");
    }
    const QRect windowArea = rectangleOf(toolbar["window"]);
    const QRect button = rectangleOf(toolbar["items"][0]["rect"]);
    // This wait allows 60 seconds, twice the others, because the page paints last.
    if (!eventually([&] { return pageShows(windowArea, button); }, std::chrono::seconds(60))) {
        return fail("the page was not drawn");
    }
    // The popover's last paints reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // Uniting the rectangles keeps the popover frame in the picture even where it lies outside the
    // window's rectangle.
    const QRect area = windowArea.united(rectangleOf(popover["frame"]));
    const bool saved = savePicture(area, output.filePath(QStringLiteral("browser-window-") +
                                                         variant + QStringLiteral(".png")));
    // The window is closed whether or not the picture was saved.
    window.close();
    return saved || fail("the picture could not be written");
}

bool drawBlockerSettingsPicture(const QString& variant, bool dark, const QDir& output)
{
    // Names this picture in every failure message.
    constexpr const char* kPicture = "the blocker settings picture";
    const Backdrop backdrop(dark);
    // At the pictures' scale: its places are then the screen's as this
    // program sees it.
    const EnvironmentSetting scale("GDK_SCALE", qgetenv("QT_SCALE_FACTOR"));
    // Unlike the browser picture, no renderer variable is set for this window.
    const EnvironmentSetting theme("GTK_THEME",
                                   dark ? std::optional(QByteArray("Adwaita:dark")) : std::nullopt);
    // Opens the helper on the preferences of the content blocker.
    BrowserWindowClient window(
        platform::Bundle::helperExecutable("quillmere-browser-host"),
        {"show-preferences", std::string(platform::Bundle::kContentBlockerIdentifier)},
        "preferences-");
    if (!window.connected()) {
        return fail("the window did not open", kPicture);
    }
    // Once it is on the screen with its description drawn.
    Json shown;
    // The wait ends when the window has a width, the summary rectangle has a width, and that part
    // of the screen shows more than one colour.
    const bool settled = eventually(
        [&] {
            shown = window.command(Json{{"command", "window"}});
            const QRect summary = rectangleOf(shown["summaryRect"]);
            return rectangleOf(shown["rect"]).width() > 0 && summary.width() > 0 && drawn(summary);
        },
        std::chrono::seconds(30));
    if (!settled) {
        return fail("the window was not drawn", kPicture);
    }
    // Only the window's own rectangle is grabbed; this picture has no popover.
    const bool saved = savePicture(
        rectangleOf(shown["rect"]),
        output.filePath(QStringLiteral("blocker-settings-") + variant + QStringLiteral(".png")));
    window.close();
    return saved || fail("the picture could not be written", kPicture);
}

} // namespace qm::screenshots
