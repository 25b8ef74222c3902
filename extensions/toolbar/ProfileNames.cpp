/*
 * Turns the shared status's comma-separated profile names and identifiers into index-paired lists
 * and looks names up by identifier. Also prepares names for the popover: the two built-in names in
 * the interface's words, and popup titles cut by UTF-16 length.
 */
#include "extensions/toolbar/ProfileNames.h"

#include "model/Localization.h"
#include "model/SafariRuleText.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qm {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal is false for unequal lengths; letters are folded byte by byte,
    // so only single-byte letters fold.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::size_t SharedProfiles::pairedCount() const
{
    return std::min(names.size(), identifiers.size());
}

std::optional<std::string> SharedProfiles::nameOf(std::string_view identifier) const
{
    // For a duplicated identifier the first paired index wins.
    for (std::size_t index = 0; index < pairedCount(); ++index) {
        if (identifiers[index] == identifier) {
            return names[index];
        }
    }
    return std::nullopt;
}

SharedProfiles sharedProfiles(const SWSharedData& sharedData)
{
    SharedProfiles profiles{splitList(sharedData.profiles()), splitList(sharedData.profileIDs())};
    // The lists are kept whole even when unequal; pairedCount trims them where they are used.
    if (profiles.names.size() != profiles.identifiers.size()) {
        platform::generalLog().error("The shared status holds " +
                                     std::to_string(profiles.names.size()) + " profile names and " +
                                     std::to_string(profiles.identifiers.size()) +
                                     " identifiers; only the profiles of both are shown.");
    }
    return profiles;
}

std::string profileMenuTitle(std::string_view name)
{
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < name.size()) {
        const auto lead = static_cast<unsigned char>(name[offset]);
        // A four-byte sequence is a code point beyond the basic plane: a pair.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::size_t pointUnits = length == 4 ? 2 : 1;
        // E.g. 39 units followed by a four-byte character: 39 + 2 = 41 exceeds 40, so the cut
        // falls before it, giving 39 units and "..."; a name of exactly 40 units stays whole.
        if (units + pointUnits > kProfileMenuTitleUnits) {
            return std::string(name.substr(0, offset)) + "...";
        }
        units += pointUnits;
        offset += length;
    }
    return std::string(name);
}

std::string displayProfileName(std::string_view name)
{
    static constexpr std::array<std::string_view, 2> kInterfaceNames{"Default Profile",
                                                                     "New Profile"};
    for (const auto interfaceName : kInterfaceNames) {
        if (equalIgnoringCase(name, interfaceName)) {
            // The English interface name, not the input, is localized, so "default profile" and
            // "Default Profile" show the same.
            return localizedString(interfaceName);
        }
    }
    return std::string(name);
}

} // namespace qm
