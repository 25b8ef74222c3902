#pragma once

#include "app/core/ReviewPrompt.h"

namespace qm {

// The store's review prompt has no counterpart on this desktop: the request
// is logged.
class LoggedReviewPrompt final : public ReviewPrompt {
public:
    void requestReview() override;
};

} // namespace qm
