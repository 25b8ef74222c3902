#include "app/core/MigrationController.h"

#include "app/state/AppState.h"
#include "model/DateUtilities.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "storage/FileHandler.h"
#include "storage/GroupDefaults.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWFileHandler.h"
#include "storage/SWSharedDatabase.h"

#include <array>
#include <cctype>
#include <limits>
#include <optional>

namespace qm {
namespace {

constexpr std::string_view kDataFolderName = ".Data";
constexpr std::string_view kStateFileName = "state";
// The stores kept beside the state; a move would replace them.
constexpr std::array<std::string_view, 3> kStoreFileNames = {"data", "search", "sync"};

bool inRange(std::int64_t build, std::int64_t first, std::int64_t last)
{
    return build >= first && build <= last;
}

// The group defaults' blocking status for a shared status (1 on, 0 off);
// nothing for any other status.
std::optional<GroupDefaults::BlockingStatus> blockingStatusFor(std::int64_t sharedStatus)
{
    switch (sharedStatus) {
    case 1:
        return GroupDefaults::BlockingStatus::onAfterUpgrade;
    case 0:
        return GroupDefaults::BlockingStatus::off;
    default:
        return std::nullopt;
    }
}

// A store whose schema migration failed is reported and the start goes on:
// the store's writes that need the new columns fail and report on their own.
void reportMigration(std::string_view store, const StoreResult& migrated)
{
    if (!migrated) {
        platform::generalLog().error("MigrationController: the " + std::string(store) +
                                     " store's migration failed: " + migrated.message());
    }
}

} // namespace

MigrationController::MigrationController(AppServices& services)
    : m_services(services)
{
}

std::int64_t MigrationController::buildNumber(std::string_view build)
{
    std::size_t index = 0;
    while (index < build.size() && std::isspace(static_cast<unsigned char>(build[index]))) {
        ++index;
    }
    bool negative = false;
    if (index < build.size() && (build[index] == '+' || build[index] == '-')) {
        negative = build[index] == '-';
        ++index;
    }
    constexpr auto kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; index < build.size() && std::isdigit(static_cast<unsigned char>(build[index]));
         ++index) {
        const int digit = build[index] - '0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t MigrationController::previousBuild()
{
    const auto fromBuild =
        m_services.appState().read([](const AppStateData& data) { return data.fromBuild; });
    return fromBuild ? buildNumber(*fromBuild) : 0;
}

void MigrationController::migrateData()
{
    const SWFileHandler current(kDataFolderName, Location::documents);
    if (current.fileExists(kStateFileName)) {
        return;
    }
    const FileHandler older(kDataFolderName, FileLocation::applicationFolder);
    if (!older.fileExists(kStateFileName) || !older.path()) {
        return;
    }
    // Without a state of their own, stores in the current place still hold
    // the user's data; moving the older folder over them would lose it.
    for (const auto name : kStoreFileNames) {
        if (current.fileExists(name)) {
            platform::generalLog().error("MigrationController kept the current data folder");
            return;
        }
    }
    if (!SWFileHandler::moveFileFromURL(*older.path(), current.path())) {
        platform::generalLog().error("MigrationController kept the older data folder");
    }
}

void MigrationController::processPreMigration()
{
    const auto build = previousBuild();
    removeRulesFile();
    removeProfilesFolder();
    if (!inRange(build, 1, 400)) {
        return;
    }
    reportMigration("profile", m_services.dataDatabase().processMigration());
    reportMigration("sync", m_services.cloudDatabase().processMigration());
    if (build > 328) {
        return;
    }
    auto& appState = m_services.appState();
    appState.update([](AppStateData& data) { data.installTimestamp = currentTimestamp(); });
    appState.saveData();
    if (!inRange(build, 2, 269)) {
        return;
    }
    appState.update([](AppStateData& data) {
        platform::PlistDictionary cleared;
        for (const auto& [blockerProfileID, ruleID] : data.customRuleSelection()) {
            cleared.set(blockerProfileID, "");
        }
        data.customRuleSelection() = std::move(cleared);
    });
}

void MigrationController::processPostMigration()
{
    const auto build = previousBuild();
    if (!inRange(build, 1, 340)) {
        return;
    }
    if (auto defaults = GroupDefaults::open()) {
        const auto sharedData =
            m_services.sharedDatabase().getSharedData().value_or(SWSharedData());
        defaults->setActiveProfileID(sharedData.activeProfileID());
        defaults->setBlockerReloadType(GroupDefaults::BlockerReloadType::emptyList);
        if (const auto blockingStatus = blockingStatusFor(sharedData.status())) {
            defaults->setBlockingStatus(*blockingStatus);
        }
    }
    if (inRange(build, 2, 260)) {
        m_services.appState().update(
            [](AppStateData& data) { data.preferences.set("sidebarAppearance", 2); });
    }
}

void MigrationController::removeRulesFile()
{
    // A file that stays is logged and the start goes on: the rules store
    // checks what it opens.
    static_cast<void>(SWFileHandler(kDataFolderName, Location::documents).removeFile("rules"));
}

void MigrationController::removeProfilesFolder()
{
    // A folder that stays is logged and the start goes on: the upgrade
    // compiles every profile again.
    static_cast<void>(
        SWFileHandler(kProfilesFolderName, platform::Bundle::kGroupIdentifier).remove());
}

} // namespace qm
