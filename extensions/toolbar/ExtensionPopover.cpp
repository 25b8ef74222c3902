#include "extensions/toolbar/ExtensionPopover.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/controls/FocusTelling.h"
#include "app/controls/SystemPalette.h"
#include "app/shell/ApplicationLanguage.h"
#include "extensions/toolbar/PopoverPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace qm {
namespace {

// A popup holds the pointer until a click elsewhere closes it; the other kind
// is an unmanaged window above the browser's that lets the clicks go by and
// takes the keys, so that its buttons are there for the keyboard.
Qt::WindowFlags windowFlagsFor(bool transient)
{
    const Qt::WindowFlags frameless = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    return transient
               ? Qt::Popup | frameless
               : Qt::Tool | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | frameless;
}

// A screen reader meets the popover as a window of its own, named, rather
// than as a nameless pane.
QAccessibleInterface* popoverAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("qm::ExtensionPopover")) {
        if (auto* popover = qobject_cast<ExtensionPopover*>(object)) {
            return new QAccessibleWidget(popover, QAccessible::Window);
        }
    }
    return nullptr;
}

void installPopoverAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(popoverAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

ExtensionPopover::ExtensionPopover(QWidget* contentView)
    : QWidget(nullptr, windowFlagsFor(true))
    , m_contentView(contentView)
{
    installPopoverAccessibility();
    setObjectName(QStringLiteral("popover"));
    // The name of the toolbar button it opens from.
    setWindowTitle(localized("Quillmere Toolbar Button"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(contentView);
    setFixedSize(contentView->size() + QSize(0, kArrowHeight));
    setArrow(std::nullopt);
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            qOverload<>(&QWidget::update));
}

ExtensionPopover::~ExtensionPopover() = default;

void ExtensionPopover::setClosedByItself(std::function<void()> closedByItself)
{
    m_closedByItself = std::move(closedByItself);
}

void ExtensionPopover::present(const std::optional<QRectF>& buttonRectangle,
                               const std::optional<QRectF>& windowRectangle)
{
    const QScreen* screen =
        buttonRectangle ? QGuiApplication::screenAt(buttonRectangle->center().toPoint()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), size());
    const auto placement = placePopover(buttonRectangle, windowRectangle, size(), available,
                                        kCornerRadius + kArrowHalfWidth);
    // Presented, it takes the keys again.
    m_keysLetGo = false;
    becomeKind(m_transient);
    setArrow(placement.arrowX);
    move(placement.frame.topLeft());
    show();
    takeKeys();
}

void ExtensionPopover::dismiss()
{
    // hide() skips closeEvent(): the browser asked, nothing to report.
    hide();
}

void ExtensionPopover::setTransient(bool transient)
{
    m_transient = transient;
    // Once it let go of the keyboard it stays the kind that holds nothing
    // until it is presented again.
    if (!m_keysLetGo && becomeKind(transient)) {
        takeKeys();
    }
}

void ExtensionPopover::letGoOfKeyboard()
{
    if (isVisible() && !m_keysLetGo) {
        m_keysLetGo = true;
        becomeKind(false);
    }
}

bool ExtensionPopover::holdsKeys() const
{
    return isVisible() && !m_keysLetGo;
}

bool ExtensionPopover::becomeKind(bool transient)
{
    if (transient == m_transientKind) {
        return false;
    }
    m_transientKind = transient;
    const bool shown = isVisible();
    const QPoint place = pos();
    // Hidden as the kind it is, so that a popup lets go of the pointer; the
    // new kind of window shows where it was.
    hide();
    if (!transient) {
        // Qt keeps a closed popup's window as its focus window, so the window
        // system's focus given to that same window later would change nothing
        // and no widget of it would get the keys: the other kind gets a window
        // of its own.
        destroy();
    }
    setWindowFlags(windowFlagsFor(transient));
    setArrow(m_arrowX);
    if (shown) {
        move(place);
        show();
    }
    return true;
}

void ExtensionPopover::takeKeys()
{
    // A popup holds the keyboard as it shows; the other kind is no window
    // the desktop gives the focus to, so it takes it.
    if (isVisible() && !m_transient) {
        activateWindow();
    }
}

QPainterPath ExtensionPopover::outline(double inset) const
{
    const QRectF body = QRectF(0, kArrowHeight, width(), height() - kArrowHeight)
                            .adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius - inset, kCornerRadius - inset);
    if (m_arrowX) {
        QPainterPath arrow;
        const double x = *m_arrowX;
        arrow.moveTo(x - kArrowHalfWidth - inset, body.top() + 1);
        arrow.lineTo(x, inset);
        arrow.lineTo(x + kArrowHalfWidth + inset, body.top() + 1);
        arrow.closeSubpath();
        path = path.united(arrow);
    }
    return path;
}

void ExtensionPopover::setArrow(std::optional<int> arrowX)
{
    m_arrowX = arrowX;
    // Without a compositor the corners would show black: the window keeps
    // only its outline.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    update();
}

void ExtensionPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Every pixel the window keeps is opaque: without a compositor a
    // translucent one would show dark.
    painter.setClipRegion(mask());
    painter.fillRect(rect(), CustomColor::backgroundColor());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline(0.5), QPen(systemColor(SystemColor::separator), 1));
}

void ExtensionPopover::mousePressEvent(QMouseEvent* event)
{
    // A click on the window outside its outline is a click elsewhere.
    if (!outline().contains(event->position())) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ExtensionPopover::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_closedByItself) {
        m_closedByItself();
    }
}

void ExtensionPopover::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The kind that takes the keys keeps the focus widget it had as a popup,
    // so Qt tells no focus as it gets them, and a reader would last hear the
    // window that had the keys while the popup let go.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_transientKind) {
        tellFocusAtNextTurn();
    }
}

} // namespace qm
