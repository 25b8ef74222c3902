#pragma once

namespace qm {

class RuleController;

// Seconds a quit lets the rule jobs queued at that moment finish.
inline constexpr double kQuitJobSeconds = 10;

// After the event loop has ended (the main queue is the pumpable one again):
// runs the main queue, so that the answers of the jobs' reloads arrive, until
// the rule jobs queued now and their completions have finished or the time
// has passed. Whether they all finished.
bool finishRuleJobs(RuleController& controller, double limitSeconds = kQuitJobSeconds);

} // namespace qm
