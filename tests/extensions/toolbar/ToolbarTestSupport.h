#pragma once

#include "model/SWSharedData.h"
#include "support/FakeSafariHost.h"
#include "support/RecordingURLOpener.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qmtest {

using Json = FakeSafariHost::Json;

// The status row of the shared store, written over the one there.
void storeSharedData(const qm::SWSharedData& sharedData);
// A status row with the blocking status and the profiles (comma-joined).
void storeStatus(std::int64_t status, const std::string& names = "Default Profile",
                 const std::string& identifiers = "defaultProfile",
                 const std::string& active = "defaultProfile");

// Runs work that waits for the main thread (a hook that wants an answer) on
// another thread while the main thread goes on processing events; its result.
template <class Result> Result offMainThread(std::function<Result()> work)
{
    auto future = std::async(std::launch::async, std::move(work));
    waitForFuture(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return future.get();
}
void waitForFuture(const std::function<bool()>& ready);

// The commands of the kind the extension sent so far.
std::vector<Json> commandsOf(const FakeSafariHost& host, std::string_view kind);
// Processes events until the extension sent `count` commands of the kind.
bool waitForCommandsOf(const FakeSafariHost& host, std::string_view kind, std::size_t count);

} // namespace qmtest
