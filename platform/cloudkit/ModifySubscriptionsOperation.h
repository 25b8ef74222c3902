#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ck {

// Saves and deletes database subscriptions (deleting a missing one
// succeeds). Items fail one by one, as with zones.
class ModifySubscriptionsOperation final : public Operation {
public:
    ModifySubscriptionsOperation(std::vector<Subscription> subscriptionsToSave,
                                 std::vector<std::string> subscriptionIDsToDelete);

    OperationKind kind() const override { return OperationKind::modifySubscriptions; }

    std::vector<Subscription> subscriptionsToSave;
    std::vector<std::string> subscriptionIDsToDelete;

    // The subscriptions saved, the identifiers deleted and the operation's error.
    std::function<void(const std::vector<Subscription>&, const std::vector<std::string>&,
                       const std::optional<Error>&)>
        modifySubscriptionsCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
