#pragma once

namespace qm {

// The store's prompt asking the user to review the application; how it looks
// is the platform's.
class ReviewPrompt {
public:
    virtual ~ReviewPrompt() = default;
    virtual void requestReview() = 0;
};

} // namespace qm
