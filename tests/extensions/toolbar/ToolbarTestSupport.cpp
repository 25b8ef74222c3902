/*
 * Provides helpers shared by the toolbar tests: writing the shared store's status row, waiting for
 * a future, and reading the commands a FakeSafariHost recorded. commandsOf filters the host's log
 * by its "command" field, and waitForCommandsOf reruns that filter inside waitUntil for up to ten
 * seconds.
 */
#include "ToolbarTestSupport.h"

#include "storage/SWSharedDatabase.h"
#include "support/SharedStatusRow.h"
#include "support/Stored.h"
#include "support/qt/QtTestSupport.h"

#include <gtest/gtest.h>

namespace qmtest {

void storeSharedData(const qm::SWSharedData& sharedData)
{
    EXPECT_STORED(storeSharedRow(qm::SWSharedDatabase::sharedInstance(), sharedData));
}

void storeStatus(std::int64_t status, const std::string& names, const std::string& identifiers,
                 const std::string& active)
{
    qm::SWSharedData sharedData;
    sharedData.setStatus(status);
    sharedData.setProfiles(names);
    sharedData.setProfileIDs(identifiers);
    sharedData.setActiveProfileID(active);
    storeSharedData(sharedData);
}

void waitForFuture(const std::function<bool()>& ready)
{
    // This lives outside the header template because ASSERT_TRUE can only be used in a function
    // returning void.
    ASSERT_TRUE(waitUntil(ready));
}

std::vector<Json> commandsOf(const FakeSafariHost& host, std::string_view kind)
{
    std::vector<Json> found;
    for (const auto& command : host.commands()) {
        if (command["command"] == kind) {
            found.push_back(command);
        }
    }
    return found;
}

bool waitForCommandsOf(const FakeSafariHost& host, std::string_view kind, std::size_t count)
{
    return waitUntil([&] { return commandsOf(host, kind).size() >= count; },
                     std::chrono::seconds(10));
}

} // namespace qmtest
