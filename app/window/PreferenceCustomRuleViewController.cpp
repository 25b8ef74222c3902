/*
 * Builds the Custom Rules preference page: three check boxes laid out in two labelled rows, each
 * showing and storing one key of the hub's application state. The boxes take their stored values
 * before their clicked signals are connected. Each handler stores its box's new state; the two
 * filter handlers then post the preference-change notification, while the subdomain handler posts
 * nothing.
 */
#include "app/window/PreferenceCustomRuleViewController.h"

#include "app/shell/PaneNotifications.h"
#include "app/state/AppState.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferenceValues.h"
#include "app/window/PreferencesHub.h"
#include "platform/NotificationCenter.h"

#include <QVBoxLayout>

namespace qm {
namespace {

// Keys of the three presets in the application state. Each box is shown from, and its handler
// stores to, the same key.
constexpr std::string_view kFilterFormat = "customRuleURLFilterFormat";
constexpr std::string_view kFilterCase = "customRuleURLFilterCase";
constexpr std::string_view kWebsiteSubdomains = "customRuleWebsiteSubdomains";

} // namespace

PreferenceCustomRuleViewController::PreferenceCustomRuleViewController(PreferencesHub& hub,
                                                                       QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("PreferenceCustomRuleViewController"));
    m_filterFormatRegularExpressionButton =
        makeCheckBox("filterFormatRegularExpressionButton", "Regular expression");
    m_filterFormatCaseSensitiveButton =
        makeCheckBox("filterFormatCaseSensitiveButton", "Case sensitive");
    m_websiteSubdomainsIncludeButton =
        makeCheckBox("websiteSubdomainsIncludeButton", "Include subdomains");

    PreferencePageLayout page(*this);
    // The two filter presets share one row under a single label.
    auto* filter = new QVBoxLayout;
    filter->addWidget(m_filterFormatRegularExpressionButton);
    filter->addWidget(m_filterFormatCaseSensitiveButton);
    page.addRow("New URL filters:", filter);
    page.addRow("New websites:", m_websiteSubdomainsIncludeButton);
    viewDidLoad();

    const auto& state = m_hub.appState();
    // The boxes are shown from the stored values before their handlers are connected below.
    showPreference(*m_filterFormatRegularExpressionButton, state, kFilterFormat);
    showPreference(*m_filterFormatCaseSensitiveButton, state, kFilterCase);
    showPreference(*m_websiteSubdomainsIncludeButton, state, kWebsiteSubdomains);

    connect(m_filterFormatRegularExpressionButton, &QCheckBox::clicked, this,
            &PreferenceCustomRuleViewController::filterFromatRegularExpressionAction);
    connect(m_filterFormatCaseSensitiveButton, &QCheckBox::clicked, this,
            &PreferenceCustomRuleViewController::filterFormatCaseSensitiveAction);
    connect(m_websiteSubdomainsIncludeButton, &QCheckBox::clicked, this,
            &PreferenceCustomRuleViewController::websiteSubdomainsIncludeAction);
}

PreferenceCustomRuleViewController::~PreferenceCustomRuleViewController() = default;

void PreferenceCustomRuleViewController::filterFromatRegularExpressionAction()
{
    // Stores the box's state after the click under its key, then notifies listeners that a filter
    // preset changed.
    storeCheckBox(m_hub.appState(), kFilterFormat, *m_filterFormatRegularExpressionButton);
    postPreferenceChange();
}

void PreferenceCustomRuleViewController::filterFormatCaseSensitiveAction()
{
    storeCheckBox(m_hub.appState(), kFilterCase, *m_filterFormatCaseSensitiveButton);
    postPreferenceChange();
}

void PreferenceCustomRuleViewController::websiteSubdomainsIncludeAction()
{
    // The subdomain preset is stored without any notification.
    storeCheckBox(m_hub.appState(), kWebsiteSubdomains, *m_websiteSubdomainsIncludeButton);
}

void PreferenceCustomRuleViewController::postPreferenceChange()
{
    // Posts the change with this page as its sender.
    platform::defaultCenter().post(std::string(notifications::kPreferenceChange), this);
}

} // namespace qm
