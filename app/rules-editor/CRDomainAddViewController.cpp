/*
 * Builds a fixed-width form for entering one website, with an "Include subdomains" checkbox, and
 * reports the result to its delegate before emitting finished. As the user types, each edit is
 * normalised through typedDomain, which carries its own state from one keystroke to the next. Add
 * and Return pass the text through domainEntry: a rejection shows an error under the field and
 * keeps the form open. Once setDomain has been given a non-empty domain, the form edits that
 * domain instead of adding one. Application-wide focus changes recolour the underline beneath the
 * field.
 */
#include "app/rules-editor/CRDomainAddViewController.h"

#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/rules-editor/core/DomainEntry.h"
#include "app/shell/ApplicationLanguage.h"
#include "platform/Idna.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace qm {
namespace {

// The width is fixed to 345, but 136 is only a minimum height, so showing the error line can make
// the form taller.
constexpr QSize kContentSize{345, 136};
constexpr double kDomainAddTextFontSize = 13.5;
constexpr double kDomainAddMessageFontSize = 12;
constexpr QMargins kDomainAddMargins{16, 12, 16, 12};

} // namespace

CRDomainAddViewController::CRDomainAddViewController(bool subdomains, QWidget* parent)
    : MainViewController(parent)
{
    setObjectName(QStringLiteral("crDomainAddViewController"));
    setFixedWidth(kContentSize.width());
    setMinimumHeight(kContentSize.height());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDomainAddMargins);
    layout->setSpacing(4);

    const QFont text =
        CustomFont::fontWithSizeAndWeight(kDomainAddTextFontSize, FontWeight::regular);
    m_domainNameTextField = new QLabel(localized("Website"));
    m_domainNameTextField->setObjectName(QStringLiteral("domainNameTextField"));
    m_domainNameTextField->setFont(text);
    layout->addWidget(m_domainNameTextField);

    m_domainTextField = new QLineEdit;
    m_domainTextField->setObjectName(QStringLiteral("domainTextField"));
    // Ties the caption to the field, so the caption's mnemonic and accessible name lead to the
    // field.
    m_domainNameTextField->setBuddy(m_domainTextField);
    m_domainTextField->setFont(text);
    m_domainTextField->setFrame(false);
    m_domainTextField->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_domainTextField);
    m_domainTextLine = new QWidget;
    m_domainTextLine->setObjectName(QStringLiteral("domainTextLine"));
    m_domainTextLine->setFixedHeight(1);
    layout->addWidget(m_domainTextLine);

    // The hidden label keeps placeholder text; hideErrorMessage puts the same text back after each
    // error.
    m_domainErrorTextField = new QLabel(QStringLiteral("No Message"));
    m_domainErrorTextField->setObjectName(QStringLiteral("domainErrorTextField"));
    m_domainErrorTextField->setFont(
        CustomFont::fontWithSizeAndWeight(kDomainAddMessageFontSize, FontWeight::medium));
    m_domainErrorTextField->setVisible(false);
    layout->addWidget(m_domainErrorTextField);
    // Pairs the error label with the field, so showing or hiding a message goes through one
    // object.
    m_error = ToldMessage(m_domainErrorTextField, m_domainTextField);

    m_subdomainButton = new QCheckBox(localized("Include subdomains"));
    m_subdomainButton->setObjectName(QStringLiteral("subdomainButton"));
    m_subdomainButton->setFont(text);
    layout->addWidget(m_subdomainButton);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new CustomButton(localized("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_addButton = new CustomDefaultButton(localized("Add"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_addButton);
    layout->addLayout(buttons);

    // Sets the default from the constructor argument; setDomain later overrides it from the stored
    // domain's leading '*'.
    m_subdomainButton->setChecked(subdomains);

    // textEdited fires only on user edits, not on setText, so the rewrite in controlTextDidChange
    // does not call itself again.
    connect(m_domainTextField, &QLineEdit::textEdited, this,
            &CRDomainAddViewController::controlTextDidChange);
    // Return adds, whichever control has the focus.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The shortcut works while the focus is anywhere inside the form, including on the
        // checkbox or the buttons.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CRDomainAddViewController::add);
    }
    connect(m_addButton, &QPushButton::clicked, this, &CRDomainAddViewController::add);
    connect(m_cancelButton, &QPushButton::clicked, this, &CRDomainAddViewController::cancel);
    connect(qApp, &QApplication::focusChanged, this, &CRDomainAddViewController::changeLineColor);
    viewDidLoad();
    setupColors();
}

CRDomainAddViewController::~CRDomainAddViewController()
{
    // The children outlive this body: the focus their end moves must not
    // reach the popover any more.
    disconnect(qApp, nullptr, this, nullptr);
}

// An empty domain keeps the form in add mode and leaves the field and checkbox as they are. A
// leading '*' means subdomains: a stored "*host" shows "host" in Unicode form, checks the box and
// relabels the button Save.
void CRDomainAddViewController::setDomain(std::string domain)
{
    m_domain = std::move(domain);
    if (m_domain.empty()) {
        return;
    }
    const bool starred = m_domain.starts_with('*');
    m_domainTextField->setText(QString::fromStdString(
        platform::idnaToUnicode(std::string_view(m_domain).substr(starred ? 1 : 0))));
    m_subdomainButton->setChecked(starred);
    m_addButton->setText(localized("Save"));
}

void CRDomainAddViewController::controlTextDidChange()
{
    if (m_errorMessage) {
        hideErrorMessage();
    }
    // The previous m_typed is passed back in, so the rewrite can depend on what the field held
    // before this edit.
    m_typed = typedDomain(m_domainTextField->text().toStdString(), m_typed);
    const QString shown = QString::fromStdString(m_typed.shown);
    // Setting unchanged text would move the cursor to the end.
    if (shown != m_domainTextField->text()) {
        m_domainTextField->setText(shown);
    }
}

void CRDomainAddViewController::add()
{
    // The variant holds either the entry (index 0) or a message key (index 1), which is localised
    // before it is shown.
    const auto entry = domainEntry(m_domainTextField->text().toStdString(),
                                   m_subdomainButton->isChecked(), m_domains);
    if (entry.index() == 1) {
        showErrorMessage(localized(std::get<1>(entry).c_str()));
        return;
    }
    if (m_delegate) {
        // An empty m_domain means add mode. Otherwise the delegate gets m_index and the original
        // domain, so it can replace that entry.
        if (m_domain.empty()) {
            m_delegate->domainAdded(std::get<0>(entry));
        } else {
            m_delegate->domainEdited(std::get<0>(entry), m_index, m_domain);
        }
    }
    // Emitted even without a delegate, but only after the text passed validation; a rejection
    // returns earlier.
    emit finished();
}

void CRDomainAddViewController::cancel()
{
    if (m_delegate) {
        m_delegate->domainCancelled();
    }
    emit finished();
}

void CRDomainAddViewController::showErrorMessage(const QString& message)
{
    m_errorMessage = true;
    m_error.show(message);
    announceAlert(m_domainErrorTextField);
    // Heard as the field's description where the keys go on.
    if (!m_domainTextField->hasFocus()) {
        m_domainTextField->setFocus(Qt::OtherFocusReason);
    }
}

void CRDomainAddViewController::hideErrorMessage()
{
    m_errorMessage = false;
    m_error.hide();
    m_domainErrorTextField->setText(QStringLiteral("No Message"));
}

void CRDomainAddViewController::changeLineColor()
{
    setFillColor(m_domainTextLine, m_domainTextField->hasFocus()
                                       ? CustomColor::currentResponderLineColor()
                                       : CustomColor::currentSeperatorColor());
}

void CRDomainAddViewController::setupColors()
{
    // Base colours first, then the per-control colours; changeLineColor then matches the underline
    // to the current focus.
    MainViewController::setupColors();
    setTextColor(m_domainNameTextField, CustomColor::tableFooterColor());
    setTextColor(m_domainTextField, CustomColor::currentLabelColor());
    setTextColor(m_domainErrorTextField, CustomColor::currentErrorTextColor());
    setTextColor(m_subdomainButton, CustomColor::currentLabelColor());
    changeLineColor();
}

} // namespace qm
