/*
 * Answers control settings from the installed HubAccess, falling back to fixed starting values
 * while none is set. It emits changed() whenever the access is replaced or a change is reported.
 */
#include "app/controls/ControlsHub.h"

#include "platform/Workspace.h"

namespace qm {

ControlsHub& ControlsHub::instance()
{
    static platform::NoDestructor<ControlsHub> hub;
    return hub.get();
}

void ControlsHub::setAccess(std::shared_ptr<HubAccess> access)
{
    m_access = std::move(access);
    // Also emitted when the access is cleared with null, so that controls fall back to the
    // starting values.
    emit changed();
}

bool ControlsHub::crAdd() const
{
    return m_access ? m_access->crAdd() : kStartingCrAdd;
}

double ControlsHub::detailDescriptionWidth() const
{
    return m_access ? m_access->detailDescriptionWidth() : kStartingDetailDescriptionWidth;
}

double ControlsHub::customRuleDescriptionWidth() const
{
    return m_access ? m_access->customRuleDescriptionWidth() : kStartingCustomRuleDescriptionWidth;
}

std::int64_t ControlsHub::sidebarAppearance() const
{
    return m_access ? m_access->sidebarAppearance() : kStartingSidebarAppearance;
}

void ControlsHub::openURL(const std::string& url)
{
    if (m_access) {
        m_access->openURL(url);
        return;
    }
    // Without an access, the URL goes straight to the platform workspace.
    platform::Workspace::sharedWorkspace().openURL(url);
}

void ControlsHub::notifyChanged()
{
    emit changed();
}

} // namespace qm
