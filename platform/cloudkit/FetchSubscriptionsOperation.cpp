/*
 * Fetches all subscriptions in one call. The completion gets either the list with no error, or an
 * empty list with the error; fail passes the empty list and the given error.
 */
#include "platform/cloudkit/FetchSubscriptionsOperation.h"

namespace platform::ck {

void FetchSubscriptionsOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result = server.fetchSubscriptions(caller);
    // With no completion set, the result is dropped.
    if (!fetchSubscriptionCompletionBlock) {
        return;
    }
    if (result) {
        fetchSubscriptionCompletionBlock(result.value(), std::nullopt);
    } else {
        fetchSubscriptionCompletionBlock({}, result.error());
    }
}

void FetchSubscriptionsOperation::fail(const Error& error)
{
    if (fetchSubscriptionCompletionBlock) {
        fetchSubscriptionCompletionBlock({}, error);
    }
}

} // namespace platform::ck
