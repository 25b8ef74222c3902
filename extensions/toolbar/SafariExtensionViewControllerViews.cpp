// The popover's views: how the six panels are built, their texts, fonts and
// colours, and their margins on the emulated system.

#include "app/controls/ActivityIndicator.h"
#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomButtons.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/LayerView.h"
#include "app/controls/OpenListEscape.h"
#include "app/shell/ApplicationLanguage.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/PopoverButton.h"
#include "extensions/toolbar/PopoverStates.h"
#include "extensions/toolbar/SafariExtensionViewController.h"
#include "platform/System.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace qm {
namespace {

// Every panel shares this fixed height; only the width depends on the system version.
constexpr int kViewHeight = 396;
constexpr int kViewWidthFromMacOS11 = 290;
constexpr int kViewWidthBeforeMacOS11 = 300;
// The main panel's top and bottom margin, applied in setupViews.
constexpr int kMainStackVerticalMargin = 8;
constexpr int kRowHeight = 26;
constexpr int kHeaderHeight = 24;
// A header's title starts where the icons of its rows do.
constexpr int kHeaderIndent = 10;
// Each 1-pixel separator line sits inside a holder of this height, which spaces the row groups
// apart.
constexpr int kSeparatorHeight = 11;
// Left and right margin of the panels whose message group is centred.
constexpr int kMessagePanelMargin = 22;
constexpr int kReloadIndicatorSide = 24;
constexpr int kMessageSpacing = 8;
constexpr int kButtonsTopSpacing = 10;
// The error panel's single OK button gets this fixed width and is centred.
constexpr int kErrorButtonWidth = 96;

// Font sizes in points, passed to CustomFont together with a weight in setupLabels and buildView.
constexpr double kHeaderSize = 13;
constexpr double kRowSize = 13;
constexpr double kTitleSize = 15;
constexpr double kMessageSize = 13;

// Asks the system each time it is called. buildView, setupViews and setupSeperators each call it
// separately.
bool fromMacOS11()
{
    return platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_0);
}

// wireActions finds controls by these object names, so renaming one here silently disconnects its
// action.
template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(const char* name, Qt::Alignment alignment)
{
    auto* made = named(new QLabel, name);
    // Plain text, so localized strings and website names are never interpreted as rich text.
    made->setTextFormat(Qt::PlainText);
    made->setAlignment(alignment);
    return made;
}

QLabel* wrappedLabel(const char* name)
{
    // Message labels are centred, top-aligned and wrapping, so long localized texts grow
    // downwards.
    auto* made = label(name, Qt::AlignHCenter | Qt::AlignTop);
    made->setWordWrap(true);
    return made;
}

void setWindowTextColor(QWidget* widget, const QColor& color)
{
    // Only the WindowText role changes, in a copy of the widget's palette that is then set back on
    // it.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Each icon has a selected variant named with a "_selected" suffix, so "ext_block" pairs with
// "ext_block_selected". The status and counter rows pass null and get no image here.
ExtensionButton* rowButton(const char* name, const char* image)
{
    auto* button = named(new ExtensionButton, name);
    button->setFixedHeight(kRowHeight);
    // Clicks fire the row's action only with mouseUp.
    button->setMouseUp(true);
    if (image) {
        button->setImage(QString::fromLatin1(image));
        button->setImageSelected(QString::fromLatin1(image) + QStringLiteral("_selected"));
    }
    return button;
}

// The holder, not the returned line, goes into the layout. setupSeperators later reaches the
// holder through parentWidget() to set the insets, which start at zero here.
LayerView* separatorLine(const char* name, QVBoxLayout* into)
{
    auto* holder = new QWidget;
    holder->setFixedHeight(kSeparatorHeight);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = named(new LayerView, name);
    line->setFixedHeight(1);
    layout->addWidget(line);
    into->addWidget(holder);
    return line;
}

QLabel* header(const char* name, QVBoxLayout* into)
{
    // The indent is applied on both sides, so long titles keep the same gap on the right.
    auto* made = label(name, Qt::AlignLeft | Qt::AlignVCenter);
    made->setFixedHeight(kHeaderHeight);
    made->setContentsMargins(kHeaderIndent, 0, kHeaderIndent, 0);
    into->addWidget(made);
    return made;
}

// Equal stretch factors give Cancel and the done button the same width.
QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* done)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(kMessageSpacing);
    row->addWidget(cancel, 1);
    row->addWidget(done, 1);
    return row;
}

// A panel whose message group sits in its middle.
QWidget* messagePanel(const char* name, QWidget* messageGroup)
{
    auto* panel = named(new QWidget, name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kMessagePanelMargin, 0, kMessagePanelMargin, 0);
    // The equal stretches above and below keep the message group vertically centred.
    layout->addStretch(1);
    layout->addWidget(messageGroup);
    layout->addStretch(1);
    return panel;
}

QVBoxLayout* messageGroupLayout(QWidget* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kMessageSpacing);
    return layout;
}

// A panel that asks the user: a title, a message, a control of its own (or
// none), Cancel and the done button, in the middle of the panel. Its views
// are named by the stem ("visual": "visualStackView", "visualTitleLabel" ...).
void confirmationPanel(const char* stem, QWidget* control, const QString& doneTitle,
                       QWidget*& stackView, QWidget*& messageStackView, QLabel*& titleLabel,
                       QLabel*& messageLabel, QPushButton*& cancelButton, QPushButton*& doneButton)
{
    // The QByteArray temporary lives until the end of the full expression, which is long enough
    // for named() to copy the text into a QString.
    const auto name = [stem](const char* part) {
        return (QString::fromLatin1(stem) + QString::fromLatin1(part)).toLatin1();
    };
    messageStackView = named(new QWidget, name("MessageStackView").constData());
    auto* group = messageGroupLayout(messageStackView);
    titleLabel = label(name("TitleLabel").constData(), Qt::AlignCenter);
    messageLabel = wrappedLabel(name("MessageLabel").constData());
    cancelButton = named(new PopoverButton(localized("Cancel")), name("CancelButton").constData());
    // The done button uses the default-button style; Cancel uses the plain popover button.
    doneButton = named(new CustomDefaultButton(doneTitle), name("DoneButton").constData());
    group->addWidget(titleLabel);
    group->addWidget(messageLabel);
    // Only the profile panel passes a control, its popup; the visual and website panels pass null.
    if (control) {
        group->addWidget(control);
    }
    group->addSpacing(kButtonsTopSpacing);
    group->addLayout(buttonRow(cancelButton, doneButton));
    stackView = messagePanel(name("StackView").constData(), messageStackView);
}

QFont extensionFont(double size, double weight)
{
    return CustomFont::defaultExtensionFontWithSize(size, weight);
}

// Panel 1: the status, the page's actions, the profile and the application.
void buildMainPanel(PopoverOutlets& o)
{
    // The order of addWidget calls is the rows' order from top to bottom. Each group is a header,
    // its rows and a separator, and the last group has no separator.
    o.mainStackView = named(new QWidget, "mainStackView");
    auto* main = new QVBoxLayout(o.mainStackView);
    main->setSpacing(0);
    o.statusHeaderLabel = header("statusHeaderLabel", main);
    o.statusButton = rowButton("statusButton", nullptr);
    o.statusImageView = named(o.statusButton->imageView(), "statusImageView");
    o.counterButton = rowButton("counterButton", nullptr);
    o.counterImageView = named(o.counterButton->imageView(), "counterImageView");
    main->addWidget(o.statusButton);
    main->addWidget(o.counterButton);
    o.statusLineView = separatorLine("statusLineView", main);
    o.visualHeaderLabel = header("visualHeaderLabel", main);
    o.visualBlockButton = rowButton("visualBlockButton", "ext_visual");
    main->addWidget(o.visualBlockButton);
    o.visualLineView = separatorLine("visualLineView", main);
    o.customRulesHeaderLabel = header("customRulesHeaderLabel", main);
    o.blockButton = rowButton("blockButton", "ext_block");
    o.secureButton = rowButton("secureButton", "ext_secure");
    o.whitelistButton = rowButton("whitelistButton", "ext_allow");
    main->addWidget(o.blockButton);
    main->addWidget(o.secureButton);
    main->addWidget(o.whitelistButton);
    o.customRulesLineView = separatorLine("customRulesLineView", main);
    o.activeProfileHeaderLabel = header("activeProfileHeaderLabel", main);
    o.profileButton = rowButton("profileButton", "ext_profile");
    main->addWidget(o.profileButton);
    o.profileLineView = separatorLine("profileLineView", main);
    o.appHeaderLabel = header("appHeaderLabel", main);
    o.appButton = rowButton("appButton", "ext_app");
    main->addWidget(o.appButton);
    // The trailing stretch keeps the rows at the top when the panel is taller than its content.
    main->addStretch(1);
    // The page rows wait for a page to act on.
    for (auto* pageRow : {o.visualBlockButton, o.blockButton, o.secureButton, o.whitelistButton}) {
        pageRow->setEnabled(false);
    }
}

// Panels 2 to 4: visual selection, profile choice, website confirmation.
void buildConfirmationPanels(PopoverOutlets& o)
{
    // The profile panel's done title starts empty; setupLabels sets it to the localized
    // "Activate".
    confirmationPanel("visual", nullptr, localized("Done"), o.visualStackView,
                      o.visualMessageStackView, o.visualTitleLabel, o.visualMessageLabel,
                      o.visualCancelButton, o.visualDoneButton);
    o.profilePopupButton = named(new QComboBox, "profilePopupButton");
    keepEscapeInOpenList(*o.profilePopupButton);
    confirmationPanel("profile", o.profilePopupButton, QString(), o.profileStackView,
                      o.profileMessageStackView, o.profileTitleLabel, o.profileMessageLabel,
                      o.profileCancelButton, o.profileDoneButton);
    confirmationPanel("website", nullptr, localized("Done"), o.websiteStackView,
                      o.websiteMessageStackView, o.websiteTitleLabel, o.websiteMessageLabel,
                      o.websiteCancelButton, o.websiteDoneButton);
}

// Panel 5: reloading.
void buildReloadPanel(PopoverOutlets& o)
{
    // Indicator and title are stacked with 14 pixels between them, and stretches above and below
    // centre the pair.
    o.reloadStackView = named(new QWidget, "reloadStackView");
    auto* reload = new QVBoxLayout(o.reloadStackView);
    reload->setSpacing(14);
    o.reloadTitleLabel = label("reloadTitleLabel", Qt::AlignCenter);
    o.reloadProgressIndicator =
        named(new ActivityIndicator(kReloadIndicatorSide), "reloadProgressIndicator");
    reload->addStretch(1);
    reload->addWidget(o.reloadProgressIndicator, 0, Qt::AlignHCenter);
    reload->addWidget(o.reloadTitleLabel);
    reload->addStretch(1);
}

// Panel 6: an error.
void buildErrorPanel(PopoverOutlets& o)
{
    // The returned outer panel, errorMessageStackView, is what panel(6) hands out for the error
    // panel.
    auto* errorGroup = new QWidget;
    auto* error = messageGroupLayout(errorGroup);
    o.errorTitleLabel = label("errorTitleLabel", Qt::AlignCenter);
    o.errorMessageLabel = wrappedLabel("errorMessageLabel");
    o.errorDoneButton = named(new CustomDefaultButton, "errorDoneButton");
    o.errorDoneButton->setFixedWidth(kErrorButtonWidth);
    error->addWidget(o.errorTitleLabel);
    error->addWidget(o.errorMessageLabel);
    error->addSpacing(kButtonsTopSpacing);
    error->addWidget(o.errorDoneButton, 0, Qt::AlignHCenter);
    o.errorMessageStackView = messagePanel("errorMessageStackView", errorGroup);
}

} // namespace

// The eight clickable rows of the main panel. setupLabels names them for accessibility and
// setupButtons clears them.
std::vector<ExtensionButton*> PopoverOutlets::rowButtons() const
{
    return {statusButton, counterButton,   visualBlockButton, blockButton,
            secureButton, whitelistButton, profileButton,     appButton};
}

// Panel numbers 1 to 6 map to main, visual, profile, website, reload and error; any other number
// gives null. For example, 5 gives reloadStackView.
QWidget* PopoverOutlets::panel(std::int64_t number) const
{
    const std::array<QWidget*, 6> panels{mainStackView,    visualStackView, profileStackView,
                                         websiteStackView, reloadStackView, errorMessageStackView};
    return number >= 1 && number <= 6 ? panels[static_cast<std::size_t>(number - 1)] : nullptr;
}

// Returns a panel's title and message labels. The reload panel has no message label, and the main
// panel or an unknown number gives two nulls.
std::pair<QLabel*, QLabel*> PopoverOutlets::question(std::int64_t number) const
{
    switch (number) {
    case PopoverPanel::visual:
        return {visualTitleLabel, visualMessageLabel};
    case PopoverPanel::profile:
        return {profileTitleLabel, profileMessageLabel};
    case PopoverPanel::website:
        return {websiteTitleLabel, websiteMessageLabel};
    case PopoverPanel::reloading:
        return {reloadTitleLabel, nullptr};
    case PopoverPanel::error:
        return {errorTitleLabel, errorMessageLabel};
    default:
        return {nullptr, nullptr};
    }
}

// wireActions searches m_view for its controls, and the setup methods use the outlets, so all of
// them can run only after this method has built the panels.
void SafariExtensionViewController::buildView()
{
    auto& o = m_outlets;
    auto* view = named(new QWidget, "view");
    m_view = view;
    // The width is chosen once, at build time, from the system version.
    view->setFixedSize(fromMacOS11() ? kViewWidthFromMacOS11 : kViewWidthBeforeMacOS11,
                       kViewHeight);
    buildMainPanel(o);
    buildConfirmationPanels(o);
    buildReloadPanel(o);
    buildErrorPanel(o);

    // The panels lie on one another; one shows at a time.
    auto* stack = new QGridLayout(view);
    stack->setContentsMargins(0, 0, 0, 0);
    // All six panels share grid cell (0,0). Only panel 1, the main panel, starts visible.
    for (std::int64_t number = 1; number <= 6; ++number) {
        QWidget* panel = o.panel(number);
        stack->addWidget(panel, 0, 0);
        panel->setVisible(number == 1);
    }
    // The seven message-panel push buttons and the popup get the regular message font here; labels
    // get their fonts in setupLabels.
    for (auto* push :
         {o.visualCancelButton, o.visualDoneButton, o.profileCancelButton, o.profileDoneButton,
          o.websiteCancelButton, o.websiteDoneButton, o.errorDoneButton}) {
        push->setFont(extensionFont(kMessageSize, FontWeight::regular));
    }
    o.profilePopupButton->setFont(extensionFont(kMessageSize, FontWeight::regular));
}

void SafariExtensionViewController::setupViews()
{
    // The left and right margins come from popoverLayout and are truncated to whole pixels. The
    // vertical margins stay fixed.
    const auto layout = popoverLayout(fromMacOS11());
    m_outlets.mainStackView->layout()->setContentsMargins(
        static_cast<int>(layout.mainStackViewLeading), kMainStackVerticalMargin,
        static_cast<int>(layout.mainStackViewTrailing), kMainStackVerticalMargin);
}

// The holders already sit inside the main panel's margins, so each holder's inset is the separator
// offset minus that margin. For example, a separatorLeading of 20 with a mainStackViewLeading of
// 12 gives a left margin of 8.
void SafariExtensionViewController::setupSeperators()
{
    // The lines' insets count from the panel's edges, the rows' margins included.
    const auto layout = popoverLayout(fromMacOS11());
    for (auto* line : {m_outlets.statusLineView, m_outlets.visualLineView,
                       m_outlets.customRulesLineView, m_outlets.profileLineView}) {
        line->parentWidget()->layout()->setContentsMargins(
            static_cast<int>(layout.separatorLeading - layout.mainStackViewLeading), 0,
            static_cast<int>(layout.separatorTrailing - layout.mainStackViewTrailing), 0);
    }
    // Colours the lines again together with all the labels.
    applyColors();
}

void SafariExtensionViewController::setupLabels()
{
    auto& o = m_outlets;
    struct Text {
        QLabel* label;
        const char* english; // none: set by the actions
        double size;
        double weight;
    };
    // A null English text keeps a label's text for the actions to fill in; only its font is set
    // here.
    const Text texts[] = {
        {o.statusHeaderLabel, "Status", kHeaderSize, FontWeight::semibold},
        {o.visualHeaderLabel, "Webpage", kHeaderSize, FontWeight::semibold},
        {o.customRulesHeaderLabel, "Website", kHeaderSize, FontWeight::semibold},
        {o.activeProfileHeaderLabel, "Profile", kHeaderSize, FontWeight::semibold},
        {o.appHeaderLabel, "App", kHeaderSize, FontWeight::semibold},
        {o.visualBlockButton->nameTextField(), "Block and Hide Visually", kRowSize,
         FontWeight::medium},
        {o.blockButton->nameTextField(), "Block Website", kRowSize, FontWeight::medium},
        {o.secureButton->nameTextField(), "Secure Website", kRowSize, FontWeight::medium},
        {o.whitelistButton->nameTextField(), "Allow Website", kRowSize, FontWeight::medium},
        {o.profileButton->nameTextField(), "Active Profile", kRowSize, FontWeight::medium},
        {o.appButton->nameTextField(), "Open Quillmere", kRowSize, FontWeight::medium},
        {o.statusButton->nameTextField(), nullptr, kRowSize, FontWeight::medium},
        {o.counterButton->nameTextField(), nullptr, kRowSize, FontWeight::medium},
        {o.reloadTitleLabel, "Reloading ...", kTitleSize, FontWeight::semibold},
        {o.visualTitleLabel, "Block and Hide Visually", kTitleSize, FontWeight::semibold},
        {o.visualMessageLabel, "Select the webpage elements that you want to block or hide.",
         kMessageSize, FontWeight::medium},
        {o.profileTitleLabel, "Change Active Profile", kTitleSize, FontWeight::semibold},
        {o.profileMessageLabel, "Select a profile other than the currently active profile.",
         kMessageSize, FontWeight::medium},
        {o.websiteTitleLabel, nullptr, kTitleSize, FontWeight::semibold},
        {o.websiteMessageLabel, nullptr, kMessageSize, FontWeight::medium},
        {o.errorTitleLabel, "Blocker Not Enabled", kTitleSize, FontWeight::semibold},
        {o.errorMessageLabel, "The blocker extension is not enabled.", kMessageSize,
         FontWeight::medium},
    };
    // Localized text is set before fonts, so labels without text still get their size and weight.
    for (const auto& text : texts) {
        if (text.english) {
            text.label->setText(localized(text.english));
        }
        text.label->setFont(extensionFont(text.size, text.weight));
    }
    // Accessible names are copied after the texts are set. The status and counter rows therefore
    // get whatever text their names hold at this point.
    for (auto* button : o.rowButtons()) {
        button->setAccessibleName(button->nameTextField()->text());
    }
    o.profileDoneButton->setText(localized("Activate"));
    o.errorDoneButton->setText(localized("OK"));
    applyColors();
}

// Headers, titles, messages and lines each get a colour from CustomColor. The error message uses
// the title colour rather than the message colour.
void SafariExtensionViewController::applyColors()
{
    auto& o = m_outlets;
    for (auto* headerLabel : {o.statusHeaderLabel, o.visualHeaderLabel, o.customRulesHeaderLabel,
                              o.activeProfileHeaderLabel, o.appHeaderLabel}) {
        setWindowTextColor(headerLabel, CustomColor::extensionHeaderColor());
    }
    for (auto* title : {o.reloadTitleLabel, o.visualTitleLabel, o.profileTitleLabel,
                        o.websiteTitleLabel, o.errorTitleLabel, o.errorMessageLabel}) {
        setWindowTextColor(title, CustomColor::extensionTitleColor());
    }
    for (auto* message : {o.visualMessageLabel, o.profileMessageLabel, o.websiteMessageLabel}) {
        setWindowTextColor(message, CustomColor::extensionTextColor());
    }
    for (auto* line :
         {o.statusLineView, o.visualLineView, o.customRulesLineView, o.profileLineView}) {
        line->setLayerBackgroundColor(CustomColor::extensionSeperatorLine());
    }
}

void SafariExtensionViewController::setupButtons()
{
    for (auto* button : m_outlets.rowButtons()) {
        button->clear();
    }
}

} // namespace qm
