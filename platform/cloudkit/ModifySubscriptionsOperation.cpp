/*
 * Saves and deletes subscriptions through one cloud call. The completion gets the subscriptions
 * whose saves succeeded, the IDs whose deletes succeeded and the overall error. fail gives it
 * empty lists with the error.
 */
#include "platform/cloudkit/ModifySubscriptionsOperation.h"

namespace platform::ck {

ModifySubscriptionsOperation::ModifySubscriptionsOperation(std::vector<Subscription> toSave,
                                                           std::vector<std::string> idsToDelete)
    : subscriptionsToSave(std::move(toSave))
    , subscriptionIDsToDelete(std::move(idsToDelete))
{
}

void ModifySubscriptionsOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result =
        server.modifySubscriptions(caller, subscriptionsToSave, subscriptionIDsToDelete);
    std::vector<Subscription> saved;
    // Outcomes are matched to subscriptionsToSave by position, which needs one outcome per
    // subscription in request order; the saved list holds the caller's own subscriptions.
    for (std::size_t index = 0; index < result.saves.size(); ++index) {
        if (!result.saves[index].error) {
            saved.push_back(subscriptionsToSave[index]);
        }
    }
    if (modifySubscriptionsCompletionBlock) {
        modifySubscriptionsCompletionBlock(saved, succeededItems(result.deletes), result.error);
    }
}

void ModifySubscriptionsOperation::fail(const Error& error)
{
    if (modifySubscriptionsCompletionBlock) {
        modifySubscriptionsCompletionBlock({}, {}, error);
    }
}

} // namespace platform::ck
