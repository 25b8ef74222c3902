/*
 * Provides the setupColors implementations of several CustomView subclasses, each applying
 * CustomColor values to its outlet widgets and background. Constant tables pair a pointer to a
 * view member with a colour function, and colorTexts applies them, so each view colours many
 * labels in one call. ProfileListView picks its title colour, image and own palette from the
 * effective appearance and the hub's sidebar setting, and repeats this whenever the hub changes.
 * CRAddView highlights the line under whichever of its three inputs is the current responder.
 * customRuleActionColor maps a blocker action to its colour.
 */
#include "app/controls/ThemedViews.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomColor.h"
#include "app/controls/NamedImage.h"
#include "app/controls/SystemPalette.h"
#include "platform/System.h"

#include <algorithm>
#include <utility>

namespace qm {
namespace {

bool firstLocalizationIsArabic()
{
    // The first preferred language must equal "ar" exactly.
    return platform::firstPreferredLanguage() == "ar";
}

// Each option page: the title, the switches' names and their descriptions.
constexpr std::array<TextColoring<CRDetailView>, 18> kCRDetailTexts{{
    {&CRDetailView::urlFilterNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::selectorNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::resourceNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::loadNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::domainNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::domainNameHeaderTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::domainSubdomainHeaderTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::domainFilterNameTextField, &CustomColor::tableFooterColor},
    {&CRDetailView::urlFilterTextField, &CustomColor::currentLabelColor},
    {&CRDetailView::selectorTextField, &CustomColor::currentLabelColor},
    {&CRDetailView::resourceSelectionTextField, &CustomColor::currentLabelColor},
    {&CRDetailView::loadSelectionTextField, &CustomColor::currentLabelColor},
    {&CRDetailView::domainFilterTextField, &CustomColor::currentLabelColor},
    {&CRDetailView::urlFilterSelectionTextField, &CustomColor::lightFooterColor},
    {&CRDetailView::urlFilterInfoTextField, &CustomColor::lightFooterColor},
    {&CRDetailView::resourceTextField, &CustomColor::lightFooterColor},
    {&CRDetailView::loadTextField, &CustomColor::lightFooterColor},
    {&CRDetailView::messageLabel, &CustomColor::tableHeaderColor},
}};

// Field names take the footer colour, the two error fields the error colour, and the entered
// values the label colour.
constexpr std::array<TextColoring<CRAddView>, 14> kCRAddTexts{{
    {&CRAddView::ruleNameNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::urlFilterNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::selectorNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::resourceNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::loadNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::domainNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::domainNameHeaderTextField, &CustomColor::tableFooterColor},
    {&CRAddView::domainSubdomainHeaderTextField, &CustomColor::tableFooterColor},
    {&CRAddView::domainFilterNameTextField, &CustomColor::tableFooterColor},
    {&CRAddView::urlFilterErrorTextField, &CustomColor::currentErrorTextColor},
    {&CRAddView::selectorErrorTextField, &CustomColor::currentErrorTextColor},
    {&CRAddView::ruleNameTextField, &CustomColor::currentLabelColor},
    {&CRAddView::urlFilterTextField, &CustomColor::currentLabelColor},
    {&CRAddView::selectorTextField, &CustomColor::currentLabelColor},
}};

constexpr std::array<TextColoring<AboutView>, 5> kAboutTexts{{
    {&AboutView::quillmereTextField, &CustomColor::currentLabelColor},
    {&AboutView::quillmereVersionTextField, &CustomColor::currentLabelColor},
    {&AboutView::copyrightTextField, &CustomColor::lightFooterColor},
    {&AboutView::contactLinkField, &CustomColor::urlColor},
    {&AboutView::rateLinkField, &CustomColor::urlColor},
}};

} // namespace

BackgroundView::BackgroundView(QWidget* parent)
    : CustomView(parent)
{
}

void BackgroundView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
}

ContainerView::ContainerView(QWidget* parent)
    : CustomView(parent)
{
}

void ContainerView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
    setTextColor(titleHeaderLabel, CustomColor::tableHeaderColor());
}

// Connected to the hub's changed signal, so setupColors runs again on any change the hub reports.
ProfileListView::ProfileListView(QWidget* parent)
    : CustomView(parent)
{
    // The preference "sidebarAppearance" reaches the controls through the hub.
    connect(&ControlsHub::instance(), &ControlsHub::changed, this, &ProfileListView::setupColors);
}

void ProfileListView::setupColors()
{
    // In an Arabic localization, "_ar" is appended to each image name, so "profiles_light" becomes
    // "profiles_light_ar".
    const bool arabic = firstLocalizationIsArabic();
    const auto image = [arabic](const char* name) {
        return QString::fromLatin1(name) + (arabic ? QStringLiteral("_ar") : QString());
    };
    const QString appearance = CustomColor::currentEffectiveAppearance();
    // In the dark appearance, the title is light, the "profiles" image is shown, and any palette
    // of its own is cleared, since the window is already dark.
    if (appearance == QLatin1String(kDarkAquaAppearanceName)) {
        setTextColor(titleHeaderLabel, CustomColor::lightColor());
        showProfilesImage(image("profiles"));
        setViewAppearance({});
        return;
    }
    // An appearance other than these two leaves the title, image and palette as they were.
    if (appearance != QLatin1String(kAquaAppearanceName)) {
        return;
    }
    // Setting 1 gives the darkLight title, the "profiles_light" image and no palette of its own.
    // Setting 2 gives the light title, the "profiles" image and the vibrant dark appearance, so
    // the view gets the dark palette. Any other value changes nothing.
    switch (ControlsHub::instance().sidebarAppearance()) {
    case 1:
        setTextColor(titleHeaderLabel, CustomColor::darkLightColor());
        showProfilesImage(image("profiles_light"));
        setViewAppearance({});
        break;
    case 2:
        setTextColor(titleHeaderLabel, CustomColor::lightColor());
        showProfilesImage(image("profiles"));
        setViewAppearance(QString::fromLatin1(kVibrantDarkAppearanceName));
        break;
    default:
        break;
    }
}

void ProfileListView::showProfilesImage(const QString& name)
{
    // The name is stored even before the image view exists; only the label present now is updated.
    m_profilesImageName = name;
    if (profilesImageView) {
        // The pixmap is requested at the label's device pixel ratio, so it is drawn at the
        // screen's scale.
        profilesImageView->setPixmap(imageNamed(name, profilesImageView->devicePixelRatioF()));
    }
}

void ProfileListView::setViewAppearance(const QString& name)
{
    m_viewAppearance = name;
    // A dark palette of its own for a dark sidebar in a light window; none
    // follows the window.
    setPalette(name.isEmpty() ? QPalette() : systemPalette(true));
}

CRListView::CRListView(QWidget* parent)
    : CustomView(parent)
{
}

void CRListView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
    setTextColor(messageLabel, CustomColor::tableHeaderColor());
}

OptionView::OptionView(QWidget* parent)
    : CustomView(parent)
{
}

void OptionView::setupColors()
{
    setTextColor(titleTextField, CustomColor::currentTitleLabelColor());
    // Each row's label and description are coloured, and its control, if it has one, updates its
    // own colours.
    for (const auto& row : rows) {
        setTextColor(row.nameTextField, CustomColor::currentLabelColor());
        setTextColor(row.descriptionTextField, CustomColor::lightFooterColor());
        if (row.control) {
            row.control->setupColors();
        }
    }
}

std::optional<QColor> customRuleActionColor(BlockerAction action)
{
    // Pairs of actions share a colour. A value not listed here gives nullopt.
    switch (action) {
    case BlockerAction::blockContent:
    case BlockerAction::blockWebsites:
        return CustomColor::blockColor();
    case BlockerAction::hideContent:
        return CustomColor::hideColor();
    case BlockerAction::allowWebsites:
    case BlockerAction::allowContent:
        return CustomColor::allowColor();
    case BlockerAction::stripCookies:
        return CustomColor::stripColor();
    case BlockerAction::secureWebsites:
    case BlockerAction::secureContent:
        return CustomColor::secureColor();
    }
    return std::nullopt;
}

CRDetailView::CRDetailView(QWidget* parent)
    : CustomView(parent)
{
}

void CRDetailView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
    colorTexts(*this, kCRDetailTexts);
    setFillColor(domainTableBox, CustomColor::boxColor());
    // With no rule, or an action without a colour, the name field keeps its current colour.
    if (customRule) {
        if (const auto color = customRuleActionColor(customRule->action())) {
            setTextColor(nameTextField, *color);
        }
    }
}

CRAddView::CRAddView(QWidget* parent)
    : CustomView(parent)
{
}

void CRAddView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
    colorTexts(*this, kCRAddTexts);
    setFillColor(domainTableBox, CustomColor::boxColor());
    // Colours the lines again for the current responder, so refreshing the colours does not lose
    // the focus highlight.
    changeLineColors(currentRespononder);
}

void CRAddView::changeLineColors(QWidget* field)
{
    const std::array<std::pair<QWidget*, QWidget*>, 3> inputs{{
        {ruleNameTextField, nameTextLine},
        {urlFilterTextField, filterTextLine},
        {selectorTextField, selectorTextLine},
    }};
    // A null field counts as known, and then all three lines take the separator colour. A field
    // outside the three leaves every line unchanged. For example, with urlFilterTextField,
    // filterTextLine takes the responder colour and the other two take the separator colour.
    const bool knownField =
        !field || std::any_of(inputs.begin(), inputs.end(),
                              [field](const auto& input) { return input.first == field; });
    if (!knownField) {
        return;
    }
    for (const auto& [input, line] : inputs) {
        setFillColor(line, field && input == field ? CustomColor::currentResponderLineColor()
                                                   : CustomColor::currentSeperatorColor());
    }
}

AboutView::AboutView(QWidget* parent)
    : CustomView(parent)
{
}

void AboutView::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
    // Only the background and the texts in the table are coloured.
    colorTexts(*this, kAboutTexts);
}

} // namespace qm
