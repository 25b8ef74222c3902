/*
 * Answers a review request only by writing one info line to the general log.
 */
#include "app/delegate/LoggedReviewPrompt.h"

#include "platform/Log.h"

namespace qm {

void LoggedReviewPrompt::requestReview()
{
    platform::generalLog().info("The review prompt is due");
}

} // namespace qm
