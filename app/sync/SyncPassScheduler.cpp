// The queue of sync passes.

#include "app/sync/SyncPassScheduler.h"

#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"

#include <utility>

namespace qm {

SyncPassScheduler::SyncPassScheduler(const OwnerGuard& guard, Hooks hooks)
    : m_guard(guard)
    , m_hooks(std::move(hooks))
{
}

bool SyncPassScheduler::admit(platform::PlistDictionary request)
{
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_queueSize >= kQueueLimit) {
            return false;
        }
        ++m_queueSize;
        m_requests.push_back(std::move(request));
        // std::exchange sets m_passRunning and returns its old value, so only the admit that finds
        // no pass running dispatches startNextPass. A second admit while that start is pending
        // only queues its request.
        start = !std::exchange(m_passRunning, true);
    }
    if (start) {
        platform::globalQueue().async(m_guard([this] { startNextPass(); }));
    }
    return true;
}

bool SyncPassScheduler::enterQueue()
{
    std::lock_guard lock(m_mutex);
    if (m_queueSize >= kQueueLimit) {
        return false;
    }
    ++m_queueSize;
    return true;
}

std::int64_t SyncPassScheduler::leaveQueue()
{
    std::lock_guard lock(m_mutex);
    // Clamped at zero so that a leave after stop has reset the count cannot make it negative.
    m_queueSize = m_queueSize > 0 ? m_queueSize - 1 : 0;
    return m_queueSize;
}

std::int64_t SyncPassScheduler::queueSize() const
{
    std::lock_guard lock(m_mutex);
    return m_queueSize;
}

void SyncPassScheduler::startNextPass()
{
    SyncPassPtr pass;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_requests.empty()) {
            return;
        }
        // Each pass gets a new generation. The time-out captures it, so a timer armed for an
        // earlier pass finds a different generation and does nothing.
        pass = makeSyncPass(std::move(m_requests.front()), ++m_generation);
        m_requests.pop_front();
        pass->delay = syncPassDelay(pass->request, m_rateDelay, m_queueSize);
        m_currentPass = pass;
        // Cleared here so that the check below can tell whether beginWork has already run, for
        // example with a zero delay.
        m_delayOver = false;
    }
    m_delaySeconds.fetch_add(pass->delay);
    platform::after(kPassTimeout, platform::globalQueue(),
                    m_guard([this, generation = pass->generation] { timeOutPass(generation); }));
    platform::after(pass->delay, platform::globalQueue(),
                    m_guard([this, pass] { beginWork(pass); }));
    // Seen delayed only once its timers are armed, so that a clock moved by
    // the delay finds them.
    std::lock_guard lock(m_mutex);
    // False if beginWork already ran, or if the pass ended or timed out before its timers were
    // armed and m_currentPass no longer holds it.
    m_passDelayed = m_currentPass == pass && !m_delayOver;
}

bool SyncPassScheduler::passDelayed() const
{
    std::lock_guard lock(m_mutex);
    return m_passDelayed;
}

bool SyncPassScheduler::syncIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_passRunning;
}

std::weak_ptr<const SyncPassContext> SyncPassScheduler::runningPass() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPass;
}

void SyncPassScheduler::beginWork(const SyncPassPtr& pass)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_currentPass != pass) {
            // Timed out or stopped during its delay.
            return;
        }
        // A raised delay lasts the one pass it has delayed; lowered with the
        // delay's end, so that no one sees the pass working under it.
        m_delayOver = true;
        m_passDelayed = false;
        // Example: raiseRateDelay(30) makes the rate delay 30 plus kRateDelay. The next pass's
        // delay reads it when that pass starts, and here it falls back to kRateDelay.
        if (m_rateDelay > kRateDelay) {
            m_rateDelay = kRateDelay;
        }
    }
    // The work runs outside the lock and starts its own steps through duringPass.
    m_hooks.work(pass);
}

void SyncPassScheduler::raiseRateDelay(double retryAfterSeconds)
{
    m_rateDelay = retryAfterSeconds + kRateDelay;
}

bool SyncPassScheduler::deferNetworkCheck()
{
    std::lock_guard lock(m_mutex);
    if (m_queueSize == 0) {
        return false;
    }
    m_networkReturned = true;
    return true;
}

bool SyncPassScheduler::enterStep(SyncPassContext& pass)
{
    std::unique_lock lock(m_mutex);
    m_stepReturned.wait(lock, [&pass] { return !pass.stepRunning; });
    // Checked after the wait, so a step queued behind the step that ended the pass returns without
    // running.
    if (pass.ended) {
        return false;
    }
    pass.stepRunning = true;
    // Counted across all passes so that stop can wait until no step is in progress.
    ++m_stepsRunning;
    return true;
}

void SyncPassScheduler::leaveStep(SyncPassContext& pass)
{
    {
        std::lock_guard lock(m_mutex);
        pass.stepRunning = false;
        --m_stepsRunning;
    }
    // Notifies all waiters because both enterStep and stop wait on this condition.
    m_stepReturned.notify_all();
}

void SyncPassScheduler::timeOutPass(std::uint64_t generation)
{
    SyncPassPtr pass;
    {
        std::lock_guard lock(m_mutex);
        if (!m_currentPass || m_currentPass->generation != generation) {
            return;
        }
        pass = m_currentPass;
    }
    // Run as a step, so the time-out waits for a step in progress and does nothing if that step
    // already ended the pass.
    duringPass(*pass, [&] {
        pass->outcome = CloudError::CloudErrorOther;
        endPass(pass);
    });
}

void SyncPassScheduler::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_requests.clear();
    // The wait releases the mutex while steps finish. Only then is the pass marked ended, so any
    // later step of it returns at once.
    m_stepReturned.wait(lock, [this] { return m_stepsRunning == 0; });
    if (m_currentPass) {
        m_currentPass->ended = true;
    }
    m_currentPass.reset();
    m_queueSize = 0;
    m_passRunning = false;
    m_passDelayed = false;
}

void SyncPassScheduler::endPass(const SyncPassPtr& pass)
{
    PassEnd end;
    {
        std::lock_guard lock(m_mutex);
        // A second end, for example a time-out racing the work's own end, returns here.
        if (pass->ended) {
            return;
        }
        pass->ended = true;
        if (m_currentPass == pass) {
            // A pass timed out during its delay waits for nothing any more.
            m_currentPass.reset();
            m_passDelayed = false;
        }
        m_queueSize = m_queueSize > 0 ? m_queueSize - 1 : 0;
        end.queueEmptied = m_queueSize == 0;
        // Only the end that empties the queue reports the network's return, and the exchange
        // clears the mark for the next time.
        end.networkReturned = end.queueEmptied && std::exchange(m_networkReturned, false);
    }
    // These hooks run inside the calling step, which is still counted, so stop waits for them.
    m_hooks.settle(*pass);
    ++m_passesRun;
    m_hooks.ended(*pass, end);
    bool next = false;
    {
        std::lock_guard lock(m_mutex);
        next = !m_stopped && !m_requests.empty();
        // Kept true while requests wait, so admit does not dispatch a second start. syncIdle turns
        // true only after the hooks have run.
        m_passRunning = next;
    }
    if (next) {
        platform::globalQueue().async(m_guard([this] { startNextPass(); }));
    }
}

} // namespace qm
