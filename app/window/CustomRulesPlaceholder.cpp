#include "app/window/CustomRulesPlaceholder.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/window/FirstResponderFilter.h"
#include "app/window/PageLayout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr QSize kPlaceholderImageSize{44, 44};

QString pageImageName()
{
    // Right-to-left layouts use the mirrored "_ar" image.
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("cr_blocker_ar")
                                                                 : QStringLiteral("cr_blocker");
}

} // namespace

CustomRulesPlaceholder::CustomRulesPlaceholder(QWidget* parent)
    : MainViewController(parent)
{
    setObjectName(QStringLiteral("crViewController"));
    // The role lets the window's focus rule treat this page as the custom-rule page.
    setResponderRole(this, responder_role::kCRViewController);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPageMargins);
    layout->setSpacing(0);
    auto* title = new QLabel(localized("Custom Rules"));
    title->setObjectName(QStringLiteral("titleTextField"));
    title->setFont(CustomFont::fontWithSizeAndWeight(16, FontWeight::semibold));
    m_titleTextField = title;
    layout->addWidget(title);
    // The stretch of 2 above and the stretch of 3 below split the spare height in that ratio. For
    // example, 100 spare pixels put 40 above the image and 60 below the message.
    layout->addStretch(2);

    auto* image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(imageNamed(pageImageName(), devicePixelRatioF(), kPlaceholderImageSize));
    m_imageView = image;
    layout->addWidget(image);
    layout->addSpacing(12);
    auto* message = new QLabel(localized("The custom-rule editor is not available yet."));
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(CustomFont::fontWithSizeAndWeight(14, FontWeight::regular));
    m_messageLabel = message;
    layout->addWidget(message);
    layout->addStretch(3);

    // Called only once every child widget exists.
    viewDidLoad();
}

CustomRulesPlaceholder::~CustomRulesPlaceholder() = default;

void CustomRulesPlaceholder::setupColors()
{
    MainViewController::setupColors();
    setTextColor(m_titleTextField, CustomColor::currentTitleLabelColor());
    setTextColor(m_messageLabel, CustomColor::tableHeaderColor());
}

} // namespace qm
