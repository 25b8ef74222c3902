/*
 * Holds the fixed table behind the option pages: twelve switches, each tying together outlet
 * names, English texts, a profile getter and setter and a reload type, plus one traits entry per
 * page. optionSwitches(page) cuts a page's contiguous run out of the table, and optionPageTraits
 * indexes the traits by the kind's enum value, so both lookups depend on the orders of the tables
 * below.
 */
#include "app/window/OptionSwitches.h"

#include <algorithm>

namespace qm {
namespace {

using Page = OptionPageKind;
using P = BlockerProfile;

// Entries must stay grouped by page, because optionSwitches(page) returns a single contiguous run.
// The order within a group is the order the page shows its rows, and the last two texts are the
// help while on and while off, read by setupAccessiblity.
constexpr std::array<OptionSwitch, 12> kSwitches{{
    {Page::adsAndTrackers, "atSwitch", "adsNameTextField", "adsDescriptionTextField", "Block Ads",
     "Prevents the loading of advertisements.", &P::atAds, &P::setAtAds, ReloadType::atAds,
     "Disables block ads", "Enables block ads"},
    {Page::adsAndTrackers, "atHideSwitch", "adsHideNameTextField", "adsHideDescriptionTextField",
     "Hide Ads", "Removes text-based advertisements and the frames of blocked advertisements.",
     &P::atAdHide, &P::setAtAdHide, ReloadType::atAdHide, "Disables hide ads", "Enables hide ads"},
    {Page::adsAndTrackers, "atTrackingSwitch", "trackingNameTextField",
     "trackingDescriptionTextField", "Block Trackers",
     "Prevents the loading of web resources that track you.", &P::atTracking, &P::setAtTracking,
     ReloadType::atTracking, "Disables block tracking", "Enables block tracking"},
    {Page::annoyances, "smSwitch", "smNameTextField", "smDescriptionTextField",
     "Block Social Widgets",
     "Prevents the loading of social widgets such as share and like buttons.", &P::smMedia,
     &P::setSmMedia, ReloadType::smMedia, "Disables block buttons and widgets",
     "Enables block buttons and widgets"},
    {Page::annoyances, "smHideSwitch", "smHideNameTextField", "smHideDescriptionTextField",
     "Hide Social Widgets", "Removes the frames of blocked social widgets.", &P::smMediaHide,
     &P::setSmMediaHide, ReloadType::smMediaHide, "Disables hide buttons and widgets",
     "Enables hide buttons and widgets"},
    {Page::annoyances, "bannerSwitch", "smBannerTextField", "smBannerDescriptionTextField",
     "Block Privacy Banners", "Prevents the loading of privacy banners such as cookie banners.",
     &P::smBanner, &P::setSmBanner, ReloadType::smBanner, "Disables block privacy banners",
     "Enables block privacy banners"},
    {Page::annoyances, "hideBannerSwitch", "smHideBannerNameTextField",
     "smHideBannerDescriptionTextField", "Hide Privacy Banners",
     "Removes text-based privacy banners and the frames of blocked banners.", &P::smBannerHide,
     &P::setSmBannerHide, ReloadType::smBannerHide, "Disables hide privacy banners",
     "Enables hide privacy banners"},
    {Page::webResources, "SVGsSwitch", "SVGsNameTextField", "SVGsDescriptionTextField", "Block SVG",
     "Prevents the loading of SVG. SVG stands for Scalable Vector Graphics.", &P::wrSVGs,
     &P::setWrSVGs, ReloadType::wrSVGs, "Disables block SVGs", "Enables block SVGs"},
    {Page::webResources, "imagesSwitch", "imagesNameTextField", "imagesDescriptionTextField",
     "Block Images", "Prevents the loading of images.", &P::wrImages, &P::setWrImages,
     ReloadType::wrImages, "Disables block images", "Enables block images"},
    {Page::webResources, "mediaSwitch", "mediaNameTextField", "mediaDescriptionTextField",
     "Block Media", "Prevents the loading of media such as videos and audios.", &P::wrMedia,
     &P::setWrMedia, ReloadType::wrMedia, "Diables block media", "Enables block media"},
    {Page::webResources, "scriptsSwitch", "scriptsNameTextField", "scriptsDescriptionTextField",
     "Block Scripts", "Prevents the loading of scripts. Scripts provide functionality on webpages.",
     &P::wrScripts, &P::setWrScripts, ReloadType::wrScripts, "Disables block scripts",
     "Enables block scripts"},
    {Page::webResources, "stylesheetsSwitch", "stylesheetsNameTextField",
     "stylesheetsDescriptionTextField", "Block Style Sheets",
     "Prevents the loading of style sheets. Style sheets define the visual style of webpages.",
     &P::wrStylesheets, &P::setWrStylesheets, ReloadType::wrStylesheets,
     "Disables block style sheets", "Enables block style sheets"},
}};

// Indexed by the enum's value, so the rows follow OptionPageKind's order: adsAndTrackers 0,
// annoyances 1, webResources 2. The third field is the title's point size.
constexpr std::array<OptionPageTraits, 3> kTraits{{
    {"atViewController", "Ads and Trackers", 17},
    {"smViewController", "Annoyances", 16},
    {"wrViewController", "Web Resources", 16},
}};

} // namespace

const std::array<OptionSwitch, 12>& optionSwitches()
{
    return kSwitches;
}

std::span<const OptionSwitch> optionSwitches(OptionPageKind page)
{
    // The run starts at the page's first entry. For annoyances that is index 3, and the run ends
    // at index 7, where webResources begins, giving four switches.
    const auto first = std::ranges::find(kSwitches, page, &OptionSwitch::page);
    // Scanning stops at the first entry of another page, so only the first group of the page's
    // entries is returned.
    const auto last = std::find_if(
        first, kSwitches.end(), [page](const OptionSwitch& entry) { return entry.page != page; });
    // A page with no entries has first equal to end and so yields an empty span.
    return {first, last};
}

const OptionPageTraits& optionPageTraits(OptionPageKind page)
{
    // The enum value is the array index: webResources, value 2, reads the third row, titled "Web
    // Resources" at 16 points.
    return kTraits[static_cast<std::size_t>(page)];
}

} // namespace qm
