#include "app/rules-editor/CRDetailViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/RuleKind.h"
#include "app/shell/ApplicationLanguage.h"

#include <QVBoxLayout>

namespace qm {
namespace {

constexpr double kNameFontSize = 16;
constexpr double kMessageFontSize = 16;
constexpr QMargins kPaneMargins{20, 16, 20, 16};

} // namespace

CRDetailViewController::CRDetailViewController(const EditorHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("crDetailViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaneMargins);

    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("nameTextField"));
    name->setFont(CustomFont::fontWithSizeAndWeight(kNameFontSize, FontWeight::regular));
    name->setWordWrap(true);
    name->setTextFormat(Qt::PlainText);
    m_nameTextField = name;
    layout->addWidget(name);

    auto* message = new QLabel;
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setFont(CustomFont::fontWithSizeAndWeight(kMessageFontSize, FontWeight::regular));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setVisible(false);
    m_messageLabel = message;
    layout->addWidget(message, 1);
    layout->addStretch();

    viewDidLoad();
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &CRDetailViewController::setupColors);
    configureView();
}

CRDetailViewController::~CRDetailViewController() = default;

void CRDetailViewController::configureView()
{
    if (!m_customRule) {
        loadEmptyView();
        return;
    }
    unLoadEmptyView();
    m_nameTextField->setText(displayedRuleName(m_customRule->ruleName()));
    setupColors();
}

void CRDetailViewController::loadEmptyView()
{
    m_messageLabel->setText(
        m_hub.crSearch() ? QString() : localized("Add a new custom rule using the + button below"));
    m_messageLabel->setVisible(true);
    m_nameTextField->setVisible(false);
}

void CRDetailViewController::unLoadEmptyView()
{
    m_messageLabel->setVisible(false);
    m_nameTextField->setVisible(true);
}

void CRDetailViewController::setupColors()
{
    MainViewController::setupColors();
    setTextColor(m_messageLabel, CustomColor::tableHeaderColor());
    if (m_customRule) {
        if (const auto color = ruleKindColor(m_customRule->action())) {
            setTextColor(m_nameTextField, *color);
        }
    }
}

} // namespace qm
