/*
 * Builds the filter-format popover: a label and a combo box for how a plain filter matches, then a
 * label and two check boxes for regular expression and case sensitivity. The setters load the
 * form's values before the popover shows. Each user change updates the held value, brings the
 * widgets back in step and reports to the delegate at once. showFormat derives the combo box's
 * selection and enabled state from the format and the regular-expression flag. validateMenuItems
 * keeps the fourth item selectable only while that flag is set.
 */
#include "app/rules-editor/CRFilterDetailViewController.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/OpenListEscape.h"
#include "app/shell/ApplicationLanguage.h"

#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr double kFilterDetailTextFontSize = 13.5;
constexpr double kPopupFontSize = 12.5;
// Index 3 is the fourth title added at 137, "Matches the filter"; showFormat and validateMenuItems
// both depend on that loop's order.
constexpr int kMatchesItem = 3;
constexpr QMargins kFilterDetailMargins{16, 12, 16, 12};

} // namespace

CRFilterDetailViewController::CRFilterDetailViewController(QWidget* parent)
    : MainViewController(parent)
{
    setObjectName(QStringLiteral("crFilterDetailViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFilterDetailMargins);
    const QFont text =
        CustomFont::fontWithSizeAndWeight(kFilterDetailTextFontSize, FontWeight::regular);

    m_filterURLTextField = new QLabel(localized("URL"));
    m_filterURLTextField->setObjectName(QStringLiteral("filterURLTextField"));
    m_filterURLTextField->setFont(text);
    layout->addWidget(m_filterURLTextField);
    m_filterURLPopupButton = new QComboBox;
    m_filterURLPopupButton->setObjectName(QStringLiteral("filterURLPopupButton"));
    keepEscapeInOpenList(*m_filterURLPopupButton);
    m_filterURLPopupButton->setFont(
        CustomFont::fontWithSizeAndWeight(kPopupFontSize, FontWeight::regular));
    // This order makes the popup index equal rawValue minus one for formats 1 to 3, which
    // showFormat relies on.
    for (const char* title : {"Contains the filter", "Starts with the filter",
                              "Ends with the filter", "Matches the filter"}) {
        m_filterURLPopupButton->addItem(localized(title));
    }
    layout->addWidget(m_filterURLPopupButton);

    m_filterFormatTextField = new QLabel(localized("Format"));
    m_filterFormatTextField->setObjectName(QStringLiteral("filterFormatTextField"));
    m_filterFormatTextField->setFont(text);
    layout->addWidget(m_filterFormatTextField);
    m_regularExpressionButton = new QCheckBox(localized("Regular expression"));
    m_regularExpressionButton->setObjectName(QStringLiteral("regularExpressionButton"));
    m_caseSensitiveButton = new QCheckBox(localized("Case sensitive"));
    m_caseSensitiveButton->setObjectName(QStringLiteral("caseSensitiveButton"));
    for (auto* box : {m_regularExpressionButton.data(), m_caseSensitiveButton.data()}) {
        box->setFont(text);
        layout->addWidget(box);
    }
    // Gives the combo box its first selection and item states from the default members, before any
    // signal is connected.
    showFormat();

    // activated is emitted only for a user's choice, not for setCurrentIndex in showFormat, so
    // loading values never reports back to the delegate.
    connect(m_filterURLPopupButton, &QComboBox::activated, this,
            &CRFilterDetailViewController::urlInfoSelectAction);
    // clicked, not toggled: setChecked in the setters and actions emits no clicked, so these
    // handlers run only on user clicks.
    connect(m_regularExpressionButton, &QCheckBox::clicked, this,
            &CRFilterDetailViewController::regularExpressionSelectAction);
    connect(m_caseSensitiveButton, &QCheckBox::clicked, this,
            &CRFilterDetailViewController::caseSensitiveSelectAction);
    viewDidLoad();
    setupColors();
}

CRFilterDetailViewController::~CRFilterDetailViewController() = default;

void CRFilterDetailViewController::setFilterInfo(FilterInfo filterInfo)
{
    m_filterInfo = filterInfo;
    showFormat();
}

void CRFilterDetailViewController::setRegularExpression(bool regularExpression)
{
    m_regularExpression = regularExpression;
    // The box is set here as well, because this setter runs without any click.
    m_regularExpressionButton->setChecked(regularExpression);
    showFormat();
}

void CRFilterDetailViewController::setCaseSensitive(bool caseSensitive)
{
    m_caseSensitive = caseSensitive;
    // Case sensitivity does not affect the popup, so showFormat is not called.
    m_caseSensitiveButton->setChecked(caseSensitive);
}

void CRFilterDetailViewController::showFormat()
{
    if (m_regularExpression) {
        m_filterURLPopupButton->setCurrentIndex(kMatchesItem);
    } else {
        // Any other format is saved as contains.
        const auto raw = rawValue(m_filterInfo);
        // Example: raw 2 gives index 1, "Starts with the filter"; raw 0 or 5 gives index 0,
        // "Contains the filter".
        m_filterURLPopupButton->setCurrentIndex(raw >= 1 && raw <= 3 ? static_cast<int>(raw - 1)
                                                                     : 0);
    }
    // While the flag is set, the popup is locked on the match item and no plain format can be
    // picked.
    m_filterURLPopupButton->setEnabled(!m_regularExpression);
    validateMenuItems();
}

void CRFilterDetailViewController::validateMenuItems()
{
    // A QComboBox uses a QStandardItemModel by default; with any other model the cast fails and
    // the item is left as it is.
    auto* model = qobject_cast<QStandardItemModel*>(m_filterURLPopupButton->model());
    if (auto* item = model ? model->item(kMatchesItem) : nullptr) {
        item->setEnabled(m_regularExpression);
    }
}

void CRFilterDetailViewController::urlInfoSelectAction(int index)
{
    m_filterInfo = filterInfoForMenuPosition(index);
    if (m_delegate) {
        m_delegate->urlInfoChanged(m_filterInfo);
    }
}

void CRFilterDetailViewController::regularExpressionSelectAction()
{
    // Flips the held value instead of reading the box, then sets the box to it, so the flag and
    // the box agree after every click.
    m_regularExpression = !m_regularExpression;
    m_regularExpressionButton->setChecked(m_regularExpression);
    // Without the flag the popup shows the format the form holds again.
    showFormat();
    // Only the flag is sent. The popup's jump to or from the match item does not call
    // urlInfoChanged, so the form keeps its plain format.
    if (m_delegate) {
        m_delegate->formatRegularExpressionChanged(m_regularExpression);
    }
}

void CRFilterDetailViewController::caseSensitiveSelectAction()
{
    m_caseSensitive = !m_caseSensitive;
    m_caseSensitiveButton->setChecked(m_caseSensitive);
    if (m_delegate) {
        m_delegate->formatCaseSensitiveChanged(m_caseSensitive);
    }
}

void CRFilterDetailViewController::setupColors()
{
    // The base colors are applied first, then the two labels get the footer color and the two
    // boxes the label color.
    MainViewController::setupColors();
    setTextColor(m_filterURLTextField, CustomColor::tableFooterColor());
    setTextColor(m_filterFormatTextField, CustomColor::tableFooterColor());
    setTextColor(m_regularExpressionButton, CustomColor::currentLabelColor());
    setTextColor(m_caseSensitiveButton, CustomColor::currentLabelColor());
}

} // namespace qm
