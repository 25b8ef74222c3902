/*
 * Provides the content of the rule-count popover: a single label whose text resultText derives
 * from the stored total, refreshed by setTotal. dismissTimer closes the popover that holds this
 * view after a fixed delay and must be called once the view is inside it.
 */
#include "app/rules-editor/CRTotalViewController.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/Popover.h"
#include "app/shell/ApplicationLanguage.h"

#include <QTimer>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr double kResultFontSize = 13;
constexpr QMargins kResultMargins{14, 10, 14, 10};

} // namespace

CRTotalViewController::CRTotalViewController(QWidget* parent)
    : PopoverView(parent)
{
    setObjectName(QStringLiteral("crTotalViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kResultMargins);
    // The total starts at 0, so the label shows the no-rules text until setTotal is called.
    auto* result = new QLabel(resultText(m_total));
    result->setObjectName(QStringLiteral("resultTextField"));
    result->setFont(CustomFont::fontWithSizeAndWeight(kResultFontSize, FontWeight::regular));
    setTextColor(result, CustomColor::currentLabelColor());
    m_resultTextField = result;
    layout->addWidget(result);
}

CRTotalViewController::~CRTotalViewController() = default;

void CRTotalViewController::setTotal(std::int64_t total)
{
    m_total = total;
    m_resultTextField->setText(resultText(total));
}

QString CRTotalViewController::resultText(std::int64_t total)
{
    // Zero has its own localised phrase; otherwise %1 takes the number, so 1 gives "1 Custom Rule"
    // and 3 gives "3 Custom Rules".
    if (total == 0) {
        return localized("No Custom Rules");
    }
    return (total == 1 ? QStringLiteral("%1 Custom Rule") : QStringLiteral("%1 Custom Rules"))
        .arg(total);
}

void CRTotalViewController::dismissTimer()
{
    // The popover is found as this view's top-level window; if the view is not yet inside one, the
    // cast yields null and no timer starts.
    auto* popover = qobject_cast<Popover*>(window());
    if (!popover) {
        return;
    }
    // The popover is the timer's context: one closed earlier is not touched.
    QTimer::singleShot(kDismissMilliseconds, popover, [popover] { popover->close(); });
}

} // namespace qm
