/*
 * Builds a sync pass's shared context from a "syncPending" request's user info and picks how long
 * a pass waits before its work.
 */
#include "app/sync/SyncPassContext.h"

namespace qm {
namespace {

bool flag(const platform::PlistDictionary& request, std::string_view key)
{
    const auto* value = request.find(key);
    // A missing key, or a value with no integer, counts as NO.
    return value && value->integerValue().value_or(0) != 0;
}

} // namespace

SyncPassPtr makeSyncPass(platform::PlistDictionary request, std::uint64_t generation)
{
    auto pass = std::make_shared<SyncPassContext>();
    pass->fetch = flag(request, "fetch");
    pass->activity = flag(request, "activity");
    pass->request = std::move(request);
    pass->generation = generation;
    return pass;
}

double syncPassDelay(const platform::PlistDictionary& request, double rateDelay,
                     std::int64_t queueSize)
{
    if (request.empty() || rateDelay != kUsualSyncDelay) {
        return rateDelay;
    }
    if (flag(request, "fetch")) {
        return 0;
    }
    // For example, with no "fetch" and three passes queued the pass waits 2 seconds; with an empty
    // queue it starts at once.
    return queueSize != 0 ? kUsualSyncDelay : 0;
}

} // namespace qm
