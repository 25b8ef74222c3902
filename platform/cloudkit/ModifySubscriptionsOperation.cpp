#include "platform/cloudkit/ModifySubscriptionsOperation.h"

namespace platform::ck {

ModifySubscriptionsOperation::ModifySubscriptionsOperation(
    std::vector<Subscription> subscriptionsToSave, std::vector<std::string> subscriptionIDsToDelete)
    : subscriptionsToSave(std::move(subscriptionsToSave))
    , subscriptionIDsToDelete(std::move(subscriptionIDsToDelete))
{
}

void ModifySubscriptionsOperation::perform(CloudServer& server, const Caller& caller)
{
    const auto result =
        server.modifySubscriptions(caller, subscriptionsToSave, subscriptionIDsToDelete);
    std::vector<Subscription> saved;
    std::vector<std::string> deleted;
    for (std::size_t index = 0; index < result.saves.size(); ++index) {
        if (!result.saves[index].error) {
            saved.push_back(subscriptionsToSave[index]);
        }
    }
    for (const auto& outcome : result.deletes) {
        if (!outcome.error) {
            deleted.push_back(outcome.itemID);
        }
    }
    if (modifySubscriptionsCompletionBlock) {
        modifySubscriptionsCompletionBlock(saved, deleted, result.error);
    }
}

void ModifySubscriptionsOperation::fail(const Error& error)
{
    if (modifySubscriptionsCompletionBlock) {
        modifySubscriptionsCompletionBlock({}, {}, error);
    }
}

} // namespace platform::ck
