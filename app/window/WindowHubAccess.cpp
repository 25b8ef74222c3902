/*
 * Adapts the shared window hub to the controls' access interface. The flags and description widths
 * come from the hub's interface state, the sidebar appearance from the preferences in its app
 * state, and URL opening is passed straight to the hub. The shared pointer keeps the hub alive for
 * as long as this access exists.
 */
#include "app/window/WindowHubAccess.h"

#include "app/state/AppState.h"
#include "app/window/WindowHub.h"

namespace qm {

WindowHubAccess::WindowHubAccess(std::shared_ptr<WindowHub> hub)
    : m_hub(std::move(hub))
{
}

WindowHubAccess::~WindowHubAccess() = default;

bool WindowHubAccess::crAdd() const
{
    return m_hub->interfaceState().crAdd();
}

double WindowHubAccess::detailDescriptionWidth() const
{
    return m_hub->interfaceState().detailDescriptionWidth();
}

double WindowHubAccess::customRuleDescriptionWidth() const
{
    return m_hub->interfaceState().customRuleDescriptionWidth();
}

std::int64_t WindowHubAccess::sidebarAppearance() const
{
    // The read runs the lambda over the state data. A missing preference, or one without an
    // integer value, yields 0.
    return m_hub->appState().read([](const AppStateData& data) {
        const auto* value = data.preferences.find("sidebarAppearance");
        return value ? value->integerValue().value_or(0) : 0;
    });
}

void WindowHubAccess::openURL(const std::string& url)
{
    m_hub->openURL(url);
}

} // namespace qm
