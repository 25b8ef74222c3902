#pragma once

#include "app/sync/OwnerGuard.h"
#include "app/sync/SyncPassContext.h"
#include "platform/PlistValue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qm {

// The queue of sync passes: admission, one pass at a time in admission
// order, each after its delay (syncPassDelay) on the global queue, the rate
// delay, the time-out, and the steps of a pass kept apart from its end and
// from a stop.
//
// Threads: admission on the requester's thread, the rest on the global queue
// and the cloud's threads. One mutex covers the queue, the running pass and
// the step marks; it is never held while calling out (the hooks, the
// dispatch, a step). A step of a pass waits for the one before it to
// return, and a stop waits for a step in progress: a step must therefore
// never run another step of its own pass inside it.
class SyncPassScheduler {
public:
    // Seconds after which a pass whose work has not ended is ended as
    // CloudError::CloudErrorOther.
    static constexpr double kPassTimeout = 300;
    // Passes admitted and not finished, at most.
    static constexpr std::int64_t kQueueLimit = 5;
    // The rate delay while no rate limit raised it.
    static constexpr double kRateDelay = kUsualSyncDelay;

    // How a pass's end left the queue.
    struct PassEnd {
        // No admitted pass is left.
        bool queueEmptied = false;
        // The network came back while passes were queued (deferNetworkCheck):
        // it is for the queue's last pass to look again.
        bool networkReturned = false;
    };
    // Called by the scheduler, never under its lock, on the global queue or
    // the thread that ended the pass.
    struct Hooks {
        // The pass's work once its delay is over; the work starts its own
        // steps (duringPass) and ends the pass (endPass) from one of them.
        std::function<void(const SyncPassPtr& pass)> work;
        // A pass has ended, before it is counted: keeps what it won.
        std::function<void(const SyncPassContext& pass)> settle;
        // A counted pass's end, before the next pass starts.
        std::function<void(const SyncPassContext& pass, PassEnd end)> ended;
    };

    // The guard's owner must outlive every callback the scheduler arms.
    SyncPassScheduler(const OwnerGuard& guard, Hooks hooks);
    SyncPassScheduler(const SyncPassScheduler&) = delete;
    SyncPassScheduler& operator=(const SyncPassScheduler&) = delete;

    // Queues a pass for the request unless stopped or kQueueLimit passes are
    // admitted and unfinished; a refused request leaves no trace.
    bool admit(platform::PlistDictionary request);
    // The queue's count alone: a pass is counted while fewer than kQueueLimit
    // are (false: refused, nothing counted); a finished one leaves it, which
    // gives how many are still queued.
    [[nodiscard]] bool enterQueue();
    std::int64_t leaveQueue();
    std::int64_t queueSize() const;

    // Runs `step` as a step of the pass: after the pass's step in progress,
    // if any, has returned, and only while the pass has not ended.
    template <typename Step> void duringPass(SyncPassContext& pass, const Step& step);
    // Ends the pass once (its later steps and its time-out then do nothing):
    // the queue's count, the hooks, then the next pass. Called from a step of
    // the pass.
    void endPass(const SyncPassPtr& pass);
    // For the next pass only: the rate delay becomes the wait plus the usual
    // delay.
    void raiseRateDelay(double retryAfterSeconds);
    // When passes are queued, notes that the network came back for the
    // queue's end and says so; with none, false.
    bool deferNetworkCheck();
    // For the quit: no request is admitted any more, waiting ones are
    // dropped and the running pass ends where it stands (no hook), once every
    // step in progress has returned, the hooks of a pass that has just ended
    // included. Never called from a step.
    void stop();

    // The rate delay: kRateDelay, raised for one pass after a rate limit.
    double rateDelay() const { return m_rateDelay; }
    // Passes ended, and the seconds their delays asked for.
    std::int64_t passesRun() const { return m_passesRun; }
    double delaySeconds() const { return m_delaySeconds; }
    // A pass has started and waits for its delay; callers that move a
    // manual dispatch clock step it by this.
    bool passDelayed() const;
    // No pass runs or waits, and the last one's end is done.
    bool syncIdle() const;
    // The pass that runs or waits for its delay, if any. Held weakly, it is
    // gone once the pass has ended and every late answer of its steps has
    // been taken.
    std::weak_ptr<const SyncPassContext> runningPass() const;

private:
    void startNextPass();
    void beginWork(const SyncPassPtr& pass);
    void timeOutPass(std::uint64_t generation);
    bool enterStep(SyncPassContext& pass);
    void leaveStep(SyncPassContext& pass);

    const OwnerGuard& m_guard;
    const Hooks m_hooks;

    std::atomic<double> m_rateDelay = kRateDelay;
    std::atomic<std::int64_t> m_passesRun = 0;
    std::atomic<double> m_delaySeconds = 0;

    mutable std::mutex m_mutex;
    // A step of a pass returned.
    std::condition_variable m_stepReturned;
    std::int64_t m_queueSize = 0;
    // Admitted requests whose pass has not started.
    std::deque<platform::PlistDictionary> m_requests;
    // A pass runs or ends, or is about to start.
    bool m_passRunning = false;
    bool m_passDelayed = false;
    // The running pass's delay is over (its work may already have begun).
    bool m_delayOver = false;
    // Set by stop: nothing is admitted or started any more.
    bool m_stopped = false;
    bool m_networkReturned = false;
    // Steps in progress, of any pass: an ended pass's hooks run in its last.
    std::int64_t m_stepsRunning = 0;
    std::uint64_t m_generation = 0;
    SyncPassPtr m_currentPass;
};

template <typename Step> void SyncPassScheduler::duringPass(SyncPassContext& pass, const Step& step)
{
    if (!enterStep(pass)) {
        return;
    }
    step();
    leaveStep(pass);
}

} // namespace qm
