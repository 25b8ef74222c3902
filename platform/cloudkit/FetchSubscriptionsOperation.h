#pragma once

#include "platform/cloudkit/Operation.h"

#include <functional>
#include <vector>

namespace platform::ck {

// Fetches every subscription of the database.
class FetchSubscriptionsOperation final : public Operation {
public:
    OperationKind kind() const override { return OperationKind::fetchSubscriptions; }

    // The subscriptions, by identifier, and the operation's error.
    std::function<void(const std::vector<Subscription>&, const std::optional<Error>&)>
        fetchSubscriptionCompletionBlock;

private:
    void perform(CloudServer& server, const Caller& caller) override;
    void fail(const Error& error) override;
};

} // namespace platform::ck
