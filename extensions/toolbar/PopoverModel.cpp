/*
 * Holds the popover's state apart from its views and turns each command into a change of that
 * state. The reload flag that changeToolbarImage keeps decides, with the page's visual status,
 * which panel an opening shows. takePage keeps the page's ASCII host; askWebsite copies it as the
 * confirmed host, and confirmWebsite hands it out once and clears the pending action. Profiles
 * must be read from the shared status before the profile row and popup are built from them.
 */
#include "extensions/toolbar/PopoverModel.h"

#include "platform/Log.h"

namespace qm {
namespace {

constexpr const char* kStatusOnImage = "ext_status_on";
constexpr const char* kStatusOffImage = "ext_status_off";
constexpr const char* kSelectedSuffix = "_selected";

OnOffRow onOffRow(bool on, const char* offTitle, const char* onTitle)
{
    const std::string image = on ? kStatusOnImage : kStatusOffImage;
    // The title names the next action (the off title while on), while both images show the current
    // state; for on they are "ext_status_on" and "ext_status_on_selected".
    return {on ? offTitle : onTitle, image, image + kSelectedSuffix};
}

// Searched in order by websiteQuestion; only actions 2, 3 and 4 have entries, so none (1) finds
// nothing.
const WebsiteQuestion kWebsiteQuestions[] = {
    {WebsiteAction::block, "Are you sure you want to block %@", "Block Website", "Block",
     BlockerAction::blockWebsites, ReloadedAction::blockWebsite},
    {WebsiteAction::secure, "Are you sure you want to secure %@", "Secure Website", "Secure",
     BlockerAction::secureWebsites, ReloadedAction::secureWebsite},
    {WebsiteAction::allow, "Are you sure you want to allow %@", "Allow Website", "Allow",
     BlockerAction::allowWebsites, ReloadedAction::allowWebsite},
};

} // namespace

OnOffRow statusRow(bool blockingOn)
{
    return onOffRow(blockingOn, "Turn Off Content Blocking", "Turn On Content Blocking");
}

OnOffRow counterRow(bool badgeOn)
{
    return onOffRow(badgeOn, "Turn Off Blocking Badge", "Turn On Blocking Badge");
}

std::int64_t blockingImageState(bool blockingOn)
{
    return blockingOn ? ToolbarImageState::blockingOn : ToolbarImageState::blockingOff;
}

PopoverLayout popoverLayout(bool fromMacOS11)
{
    if (fromMacOS11) {
        // In field order: the rows' leading and trailing margins, then the separators' leading and
        // trailing insets.
        return {5.0, 5.0, 15.0, 15.0};
    }
    return {};
}

const WebsiteQuestion* websiteQuestion(std::int64_t websiteAction)
{
    for (const auto& question : kWebsiteQuestions) {
        if (question.websiteAction == websiteAction) {
            return &question;
        }
    }
    return nullptr;
}

bool ConfirmedWebsite::covers(const std::optional<std::string>& url) const
{
    // A missing URL never covers; otherwise the URL's ASCII host must match the host kept when the
    // question was asked, so a tab that moved to another host in between gets false.
    return url && isSameWebsite(websiteRowsForURL(url).asciiHost, host);
}

std::int64_t PopoverModel::open(std::int64_t visualStatus)
{
    m_popoverVisible = true;
    // The reload flag is whatever the last toolbar image change left.
    return panelForOpening(visualStatus, m_reloading);
}

void PopoverModel::close()
{
    m_popoverVisible = false;
}

bool PopoverModel::showsPanel(std::int64_t panel) const
{
    // A closed popover takes no panel switch, and numbers outside 1 to 6 are refused as well.
    return m_popoverVisible && isPopoverPanel(panel);
}

void PopoverModel::readProfiles(const std::optional<SWSharedData>& sharedData)
{
    // Without a shared status the list is emptied, so an earlier list does not linger.
    m_profiles = sharedData ? sharedProfiles(*sharedData) : SharedProfiles{};
}

const std::string& PopoverModel::setupProfileButton(const std::optional<SWSharedData>& sharedData)
{
    // Without shared data the previous identifier stays.
    if (sharedData) {
        m_activeProfileID = sharedData->activeProfileID();
    }
    if (auto name = m_profiles.nameOf(m_activeProfileID)) {
        m_activeProfileName = std::move(*name);
    }
    // The display form is applied to whichever name is kept, found now or left from before.
    m_activeProfileName = displayProfileName(m_activeProfileName);
    return m_activeProfileName;
}

ProfileMenu PopoverModel::profileMenu() const
{
    ProfileMenu menu;
    // Only paired indexes are listed, so item i's tag is identifier index i; with a duplicated
    // active identifier the last match is selected.
    for (std::size_t index = 0; index < m_profiles.pairedCount(); ++index) {
        menu.titles.push_back(profileMenuTitle(displayProfileName(m_profiles.names[index])));
        if (m_profiles.identifiers[index] == m_activeProfileID) {
            menu.selected = static_cast<int>(index);
        }
    }
    // An active identifier that no item holds selects the first item, e.g. identifiers a and b
    // with active c give 0; an empty menu stays at -1.
    if (menu.selected < 0 && !menu.titles.empty()) {
        menu.selected = 0;
    }
    return menu;
}

std::optional<std::string> PopoverModel::profileToActivate(std::optional<std::int64_t> tag) const
{
    if (!tag || *tag < 0 || static_cast<std::size_t>(*tag) >= m_profiles.pairedCount()) {
        platform::generalLog().error("The profile popup's choice names no profile.");
        return std::nullopt;
    }
    const std::string& chosen = m_profiles.identifiers[static_cast<std::size_t>(*tag)];
    // Choosing the profile already active gives none without logging.
    if (chosen == m_activeProfileID) {
        return std::nullopt;
    }
    return chosen;
}

ToolbarImageChange PopoverModel::changeToolbarImage(std::int64_t state)
{
    auto change = toolbarImageChange(state);
    // Only states 1 to 3 set the flag (2 to true, 1 and 3 to false); any other state leaves it
    // unchanged.
    if (change.reloading) {
        m_reloading = *change.reloading;
    }
    return change;
}

WebsiteRows PopoverModel::takePage(const std::optional<std::string>& url)
{
    auto rows = websiteRowsForURL(url);
    // The ASCII host is what askWebsite later snapshots.
    m_website = rows.website;
    m_asciiHost = rows.asciiHost;
    return rows;
}

const WebsiteQuestion* PopoverModel::askWebsite(std::int64_t websiteAction)
{
    const WebsiteQuestion* question = websiteQuestion(websiteAction);
    // An unknown action leaves the pending action and the confirmed host untouched.
    if (question) {
        m_websiteAction = websiteAction;
        // Snapshotting the host here keeps a later takePage from changing which website a
        // confirmation applies to.
        m_confirmedHost = m_asciiHost;
    }
    return question;
}

void PopoverModel::cancelWebsite()
{
    m_websiteAction = WebsiteAction::none;
}

std::optional<ConfirmedWebsite> PopoverModel::confirmWebsite()
{
    const WebsiteQuestion* question = websiteQuestion(m_websiteAction);
    // Cleared before the check, so a second confirmation answers none.
    m_websiteAction = WebsiteAction::none;
    if (!question) {
        return std::nullopt;
    }
    return ConfirmedWebsite{question, m_confirmedHost};
}

void PopoverModel::startVisualSelection(std::int64_t visualAction)
{
    m_visualAction = visualAction;
}

void PopoverModel::visualSelectionStarted()
{
    // The status stays at 2 from here on; endVisualSelection clears only the asked action.
    m_extensionStatus = ExtensionStatus::visualSelectionStarted;
}

void PopoverModel::endVisualSelection()
{
    m_visualAction = VisualAction::none;
}

} // namespace qm
