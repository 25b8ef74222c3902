#pragma once

#include "extensions/toolbar/ActionEndings.h"
#include "extensions/toolbar/PopoverStates.h"
#include "extensions/toolbar/ProfileNames.h"
#include "model/BlockerTypes.h"
#include "model/SWSharedData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// The website action awaiting confirmation.
namespace WebsiteAction {
inline constexpr std::int64_t none = 1;
inline constexpr std::int64_t block = 2;
inline constexpr std::int64_t secure = 3;
inline constexpr std::int64_t allow = 4;
} // namespace WebsiteAction

// The visual selection the user asked for.
namespace VisualAction {
inline constexpr std::int64_t none = 1;
inline constexpr std::int64_t block = 2;
inline constexpr std::int64_t hide = 3;
} // namespace VisualAction

// What the popover recorded of the page: 2 once a visual selection started.
namespace ExtensionStatus {
inline constexpr std::int64_t initial = 1;
inline constexpr std::int64_t visualSelectionStarted = 2;
} // namespace ExtensionStatus

// The messages the popover sends to the active page's script.
inline constexpr const char* kBlockVisuallyMessage = "BlockVisually";
inline constexpr const char* kVisualCancelMessage = "VisualCancel";
inline constexpr const char* kVisualDoneMessage = "VisualDone";

// A row that turns something on or off: the English title of what it does
// next, the images of the state it is in.
struct OnOffRow {
    std::string title;
    std::string image;
    std::string imageSelected;

    friend bool operator==(const OnOffRow&, const OnOffRow&) = default;
};
OnOffRow statusRow(bool blockingOn);
OnOffRow counterRow(bool badgeOn);

// The error panel's English texts.
struct ErrorTexts {
    const char* title;
    const char* message;
    const char* button;
};
// The badge refused on a browser without badge services.
inline constexpr ErrorTexts kBadgeUnavailable{
    "Requires Safari 13", "This feature is only available in Safari 13 or above.", "OK"};
// An action that could change nothing.
inline constexpr ErrorTexts kActionFailed{"Action Failed",
                                          "The change could not be made. Please try again.", "OK"};

// The toolbar image after the blocking switch's reload, by the new status.
std::int64_t blockingImageState(bool blockingOn);

// Where the main panel's rows and separators sit: the side margins of the
// rows and the insets of the separator lines, from the panel's edges.
struct PopoverLayout {
    double mainStackViewLeading = 0;
    double mainStackViewTrailing = 0;
    double separatorLeading = 0;
    double separatorTrailing = 0;

    friend bool operator==(const PopoverLayout&, const PopoverLayout&) = default;
};
// From macOS 11 the rows move in and the lines are inset; before, the
// panel's own values stay (all 0 here).
PopoverLayout popoverLayout(bool fromMacOS11);

// A website action's confirmation and the rule it makes; the English texts,
// "%@" in the question standing for the website.
struct WebsiteQuestion {
    std::int64_t websiteAction;
    const char* questionFormat;
    const char* title;
    const char* doneTitle;
    BlockerAction ruleAction;
    ReloadedAction reloaded;
};
// The question of website action 2, 3 or 4; none for any other.
const WebsiteQuestion* websiteQuestion(std::int64_t websiteAction);

// A confirmed website action: its question and the host the user saw.
struct ConfirmedWebsite {
    const WebsiteQuestion* question = nullptr;
    std::string host;

    // Whether the rule may be made for the page at the URL: only while the
    // page is still on the confirmed host, never on one the tab moved to.
    bool covers(const std::optional<std::string>& url) const;
};

// The profile popup: one title per profile, index for index (an item's tag
// is its index), and the selected index (-1 without items).
struct ProfileMenu {
    std::vector<std::string> titles;
    int selected = -1;

    friend bool operator==(const ProfileMenu&, const ProfileMenu&) = default;
};

// The popover's fields and what each command decides for them, without its
// views: which panel shows, the toolbar image, the website and profile rows,
// the website question and its rule, the visual selection. One thread (the
// main thread) uses it.
class PopoverModel {
public:
    bool reloading() const { return m_reloading; }
    bool popoverVisible() const { return m_popoverVisible; }
    std::int64_t extensionStatus() const { return m_extensionStatus; }
    std::int64_t websiteAction() const { return m_websiteAction; }
    std::int64_t visualAction() const { return m_visualAction; }
    // The active page's host in Unicode; empty without one.
    const std::string& website() const { return m_website; }
    const std::string& activeProfileID() const { return m_activeProfileID; }
    const std::string& activeProfileName() const { return m_activeProfileName; }
    const SharedProfiles& profiles() const { return m_profiles; }

    // The popover opens with the page's visual status (1: a selection runs);
    // answers the panel it shows.
    std::int64_t open(std::int64_t visualStatus);
    void close();
    // Whether a switch to the panel shows: panels 1 to 6 while open.
    bool showsPanel(std::int64_t panel) const;

    // The profiles of the shared status (none without one).
    void readProfiles(const std::optional<SWSharedData>& sharedData);
    // The active profile from the shared status and its name as the profile
    // row shows it; an identifier without a profile keeps the previous name.
    const std::string& setupProfileButton(const std::optional<SWSharedData>& sharedData);
    ProfileMenu profileMenu() const;
    // The profile the popup's item with the tag activates; none for the
    // active profile or a tag that names none (logged).
    std::optional<std::string> profileToActivate(std::optional<std::int64_t> tag) const;

    // A toolbar image state's change; a reload starts or ends with it.
    ToolbarImageChange changeToolbarImage(std::int64_t state);

    // The active page at the URL: its website rows, whose host is kept.
    WebsiteRows takePage(const std::optional<std::string>& url);
    // Asks to confirm website action 2, 3 or 4 for the page's host; any other
    // changes nothing and answers none.
    const WebsiteQuestion* askWebsite(std::int64_t websiteAction);
    void cancelWebsite();
    // The confirmed action, none when none awaits; no action awaits after it.
    std::optional<ConfirmedWebsite> confirmWebsite();

    // A visual selection of the action is asked for; once the page took it,
    // the selection has started; cancel and done end it.
    void startVisualSelection(std::int64_t visualAction);
    void visualSelectionStarted();
    void endVisualSelection();

private:
    bool m_reloading = false;
    bool m_popoverVisible = false;
    std::int64_t m_extensionStatus = ExtensionStatus::initial;
    std::int64_t m_websiteAction = WebsiteAction::none;
    std::int64_t m_visualAction = VisualAction::none;
    std::string m_website;
    std::string m_asciiHost;     // the page's host as rules hold it
    std::string m_confirmedHost; // m_asciiHost when the website question was asked
    std::string m_activeProfileID;
    std::string m_activeProfileName;
    SharedProfiles m_profiles;
};

} // namespace qm
