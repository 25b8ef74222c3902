/*
 * Answers each content-blocker request with one item carrying one rule list. It opens the
 * application group's defaults, then picks in a fixed order: the empty list when the defaults
 * cannot be opened or ask for it, the active profile's list file from the group's profiles folder,
 * or else the copy kept in the extension's own ".Data" folder. Every failed read ends in the empty
 * list, so each request is completed.
 */
#include "extensions/content-blocker/BlockerExtensionHandler.h"

#include "platform/Log.h"
#include "storage/EmptyRuleList.h"
#include "storage/GroupDefaults.h"
#include "storage/ProfileRuleListFile.h"

#include <cstdint>
#include <span>

namespace qm {
namespace {

constexpr std::string_view kDataFolder = ".Data";
constexpr std::string_view kRulesCopy = "rules.json";
constexpr std::string_view kEmptyListResource = "empty.json";

// Function-local statics are built once, on first use, and their initialisation is thread-safe, so
// every caller shares one logger.
const platform::Logger& blockerLog()
{
    static const platform::Logger log("blocker");
    return log;
}

// The platform's default log: no subsystem, no category.
const platform::Logger& defaultLog()
{
    static const platform::Logger log("", "");
    return log;
}

// The span points into the string's own buffer and copies nothing, so it is only good while that
// string lives unchanged; its one use passes it straight to the write.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

BlockerExtensionHandler::BlockerExtensionHandler(std::string groupIdentifier)
    : m_groupIdentifier(std::move(groupIdentifier))
{
}

void BlockerExtensionHandler::beginRequestWithExtensionContext(
    std::shared_ptr<platform::ExtensionContext> context)
{
    blockerLog().debug("Beginning request ...");
    platform::ExtensionItem item;
    // A fresh handle for each request, in the extension's application-support location rather than
    // the group container, so the kept copy belongs to this extension alone.
    SWFileHandler dataFolder(kDataFolder, Location::applicationSupport);
    blockerLog().debug("File: " + dataFolder.path().string());

    // Exactly one attachment; the chooser always returns a list, so the item is never left empty.
    item.attachments = {chooseRuleList(dataFolder)};
    blockerLog().debug("Completing request ...");
    context->completeRequestReturningItems({std::move(item)});
}

platform::ItemProvider BlockerExtensionHandler::chooseRuleList(SWFileHandler& dataFolder) const
{
    blockerLog().debug("Reading from shared user defaults ...");
    const auto sharedUserDefaults = GroupDefaults::open(m_groupIdentifier);
    if (!sharedUserDefaults) {
        blockerLog().debug("sharedUserDefaults is nil");
        return emptyItemProvider();
    }

    const auto activeProfileID = sharedUserDefaults->activeProfileID();
    blockerLog().debug(
        "blockerReloadType: " + std::to_string(sharedUserDefaults->blockerReloadType()) +
        ", blockingStatus: " + std::to_string(sharedUserDefaults->blockingStatus()));
    // Checked before the profile, so a named profile is still answered with the empty list while
    // this holds.
    if (sharedUserDefaults->servesEmptyList()) {
        blockerLog().debug("status is 2 or reloadType is 1");
        return emptyItemProvider();
    }
    if (activeProfileID) {
        return activeProfileRuleList(*activeProfileID, dataFolder);
    }
    // No profile named: the copy kept by an earlier request serves instead.
    defaultLog().info("activeProfileID is nil");
    return keptRuleList(dataFolder);
}

// The profile's list, read once: those bytes are kept as "rules.json" (a new
// file renamed over the old one) and served, so the answer never depends on
// whether keeping the copy worked.
platform::ItemProvider
BlockerExtensionHandler::activeProfileRuleList(const std::string& blockerProfileID,
                                               SWFileHandler& dataFolder) const
{
    blockerLog().debug("activeProfileID: " + blockerProfileID);
    const SWFileHandler profilesFolder(kProfilesFolderName, m_groupIdentifier);
    const auto fileName = profileRuleListFileName(blockerProfileID);
    // Returning here leaves the kept copy as it was, so a later request with no profile named
    // still gets the older list.
    if (!profilesFolder.fileExists(fileName)) {
        blockerLog().debug("Reloading empty data 3 ...");
        return emptyItemProvider();
    }
    const auto source = profilesFolder.getFilePath(fileName);
    auto list = platform::ItemProvider::withContentsOfFile(source);
    if (!list) {
        blockerLog().error("Cannot read " + source);
        return emptyItemProvider();
    }
    dataFolder.writeToFile(kRulesCopy, bytesOf(list->data()));
    blockerLog().debug("Source URL: " + source);
    blockerLog().debug("Loading " + dataFolder.getFilePath(kRulesCopy));
    return std::move(*list);
}

platform::ItemProvider BlockerExtensionHandler::keptRuleList(const SWFileHandler& dataFolder)
{
    // A copy that exists but cannot be read falls through to the empty list, the same as no copy
    // at all.
    if (dataFolder.fileExists(kRulesCopy)) {
        const auto copy = dataFolder.getFilePath(kRulesCopy);
        blockerLog().debug("Rules first Loading " + copy);
        if (auto list = platform::ItemProvider::withContentsOfFile(copy)) {
            return std::move(*list);
        }
        blockerLog().error("Cannot read " + copy);
    }
    blockerLog().debug("Reloading empty data 2 ...");
    return emptyItemProvider();
}

platform::ItemProvider BlockerExtensionHandler::emptyItemProvider()
{
    // Looked up in the bundle's resources on each call, not cached.
    const auto resource = platform::Bundle::resourceDirectory() / kEmptyListResource;
    if (auto list = platform::ItemProvider::withContentsOfFile(resource)) {
        return std::move(*list);
    }
    blockerLog().error("Cannot read the empty list " + resource.string());
    // Last resort built from the compiled-in text, so it needs no file.
    return platform::ItemProvider(std::string(kEmptyRuleList));
}

} // namespace qm
