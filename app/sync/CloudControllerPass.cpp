// The sync pass: admission, the queue of passes, the delays and the
// reactions to each step's outcome.

#include "app/core/SyncService.h"
#include "app/sync/CloudController.h"
#include "platform/Clock.h"
#include "platform/DelayedDispatch.h"
#include "platform/GlobalQueue.h"

#include <utility>

namespace qm {

void CloudController::pendingSyncNotification(const platform::PlistDictionary& userInfo)
{
    // A request is considered while the switch is on, or while the status is still pending.
    if (!checkCloudStatus() && !isPending(m_status)) {
        return;
    }
    if (m_accountStatus != static_cast<std::int64_t>(platform::ck::AccountStatus::available) ||
        m_failureFlags.networkFailure || m_failureFlags.serverFailure) {
        return;
    }
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        // The queue size counts the running pass and the waiting requests. A request beyond
        // kQueueLimit, or any request after a stop, is dropped.
        if (m_stopped || m_queueSize >= kQueueLimit) {
            return;
        }
        ++m_queueSize;
        m_requests.push_back(userInfo);
        // Only the request that finds no pass running starts one. Later requests wait in
        // m_requests for endPass to start the next.
        start = !std::exchange(m_passRunning, true);
    }
    if (start) {
        platform::globalQueue().async(
            guarded([](CloudController& controller) { controller.startNextPass(); }));
    }
}

void CloudController::startNextPass()
{
    std::lock_guard lock(m_mutex);
    if (m_stopped) {
        return;
    }
    // This is called only when a request waits: after admission found no pass running, or when
    // endPass saw requests left. Each pass gets a new generation number.
    const auto pass = makeSyncPass(std::move(m_requests.front()), ++m_generation);
    m_requests.pop_front();
    m_currentPass = pass;
    // The delay depends on the request, the current rate delay and how many passes are queued.
    pass->delay = syncPassDelay(pass->request, m_rateDelay, m_queueSize);
    // The delays add up across passes, and delaySeconds() reports the total.
    m_delaySeconds.fetch_add(pass->delay);
    // Scheduled under the lock, so that a pass seen delayed has its timers.
    platform::after(kPassTimeout, platform::globalQueue(),
                    guarded([generation = pass->generation](CloudController& controller) {
                        controller.timeOutPass(generation);
                    }));
    platform::after(pass->delay, platform::globalQueue(),
                    guarded([pass](CloudController& controller) { controller.runPassWork(pass); }));
    m_passDelayed = true;
}

bool CloudController::passDelayed() const
{
    std::lock_guard lock(m_mutex);
    return m_passDelayed;
}

bool CloudController::syncIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_passRunning;
}

std::weak_ptr<const SyncPassContext> CloudController::runningPass() const
{
    std::lock_guard lock(m_mutex);
    return m_currentPass;
}

void CloudController::runPassWork(const SyncPassPtr& pass)
{
    {
        std::lock_guard lock(m_mutex);
        // A pass that timed out or was stopped is no longer the current one, so its delayed work
        // does nothing.
        if (m_currentPass != pass) {
            // Timed out or stopped during its delay.
            return;
        }
        // A raised delay lasts the one pass it has delayed; lowered with the
        // delay's end, so that no one sees the pass working under it.
        m_passDelayed = false;
        // For example, a rate-limit refusal with a retry after 30 seconds sets the rate delay to
        // 30 plus kRateDelay. That one next pass is delayed by it, then the rate delay drops back
        // to kRateDelay here.
        if (m_rateDelay > kRateDelay) {
            m_rateDelay = kRateDelay;
        }
    }
    duringPass(*pass, [&] {
        pass->startTime = platform::currentTimestamp();
        // Each pass starts from the committed tokens, so a pass that fails leaves them as they
        // were.
        pass->workingTokens = committedTokens();
        syncLocalData(pass,
                      guarded([pass](CloudController& controller,
                                     const std::vector<platform::ck::Record>& recordsToSave,
                                     const std::vector<platform::ck::RecordID>& recordIDsToDelete,
                                     const std::optional<platform::ck::Error>& error) {
                          controller.processUpload(
                              pass, !recordsToSave.empty() || !recordIDsToDelete.empty(), error);
                      }));
    });
}

void CloudController::processUpload(const SyncPassPtr& pass, bool sent,
                                    const std::optional<platform::ck::Error>& error)
{
    if (!error) {
        // With nothing uploaded and no fetch asked for, the pass ends at once with outcome none.
        if (!sent && !pass->fetch) {
            endPass(pass);
            return;
        }
        syncChanges(pass, guarded([pass](CloudController& controller,
                                         const std::optional<platform::ck::Error>& error) {
                        controller.processFetch(pass, error);
                    }));
        return;
    }
    pass->outcome = getUploadCloudError(*error);
    switch (pass->outcome) {
    case CloudError::conflict:
        pass->conflict = true;
        pass->conflictError = error;
        // After a conflict, the server's changes are fetched before anything else.
        // processConflictFetch decides the outcome.
        syncChanges(pass, guarded([pass](CloudController& controller,
                                         const std::optional<platform::ck::Error>& error) {
                        controller.processConflictFetch(pass, error);
                    }));
        return;
    case CloudError::rateLimit:
        // A missing retry interval counts as 0. The same request is then posted again, and the
        // current pass ends with the rate-limit outcome, so its tokens are not committed.
        m_rateDelay = error->retryAfterSeconds.value_or(0) + kRateDelay;
        reRequest(pass);
        break;
    case CloudError::limitExceeded:
        // Each refusal halves the batch and retries, until the batch is down to one record.
        if (m_batchSize > 1) {
            halveBatchSize();
            reRequest(pass);
        } else {
            // The upload counted the refusal on the rows it sent.
            pass->outcome = CloudError::other;
        }
        break;
    default:
        break;
    }
    endPass(pass);
}

void CloudController::processFetch(const SyncPassPtr& pass,
                                   const std::optional<platform::ck::Error>& error)
{
    if (error) {
        pass->outcome = getCloudError(*error);
        // An expired token clears both the working and the committed tokens, and the same request
        // is asked for again. It will fetch everything from the start.
        if (pass->outcome == CloudError::tokenExpired) {
            clearAllTokens(pass);
            reRequest(pass);
        }
    }
    endPass(pass);
}

void CloudController::processConflictFetch(const SyncPassPtr& pass,
                                           const std::optional<platform::ck::Error>& error)
{
    if (error) {
        clearAllTokens(pass);
        reRequest(pass);
    } else {
        // A successful conflict fetch clears the conflict outcome, so endPass commits the fetched
        // tokens. A failed one keeps the conflict outcome.
        pass->outcome = CloudError::none;
    }
    endPass(pass);
}

void CloudController::reRequest(const SyncPassPtr& pass)
{
    post(notifications::kSyncPending, pass->request);
}

void CloudController::clearAllTokens(const SyncPassPtr& pass)
{
    pass->workingTokens = SyncTokens();
    commitTokens(SyncTokens());
}

void CloudController::timeOutPass(std::uint64_t generation)
{
    // The pass lock waits for an endPass or a stop in progress. The generation check then ignores
    // timers left over from passes that already ended.
    std::unique_lock passLock(m_passMutex);
    SyncPassPtr pass;
    {
        std::lock_guard lock(m_mutex);
        if (!m_currentPass || m_currentPass->generation != generation) {
            return;
        }
        pass = m_currentPass;
    }
    pass->outcome = CloudError::other;
    endPass(pass);
}

void CloudController::stopPasses()
{
    // Waits for a step in progress; the pass lock is taken before the
    // controller's, as everywhere.
    std::lock_guard passLock(m_passMutex);
    std::lock_guard lock(m_mutex);
    // m_stopped stays set after this, so admission and startNextPass refuse while it is set.
    m_stopped = true;
    m_requests.clear();
    if (m_currentPass) {
        // Marking the pass ended makes its later endPass return at once.
        m_currentPass->ended = true;
        m_currentPass.reset();
    }
    m_queueSize = 0;
    m_passRunning = false;
    m_passDelayed = false;
}

void CloudController::endPass(const SyncPassPtr& pass)
{
    // Held to the end, so that a stop waits for the end's work too.
    std::lock_guard passLock(m_passMutex);
    // Ending happens at most once per pass, whichever comes first: the step's completion, the
    // time-out or a stop.
    if (pass->ended) {
        return;
    }
    pass->ended = true;
    std::int64_t waiting = 0;
    bool networkReturned = false;
    {
        std::lock_guard lock(m_mutex);
        m_currentPass.reset();
        // The queue size never drops below 0. The network's return is taken only when this was the
        // last queued pass.
        m_queueSize = m_queueSize > 0 ? m_queueSize - 1 : 0;
        waiting = m_queueSize;
        networkReturned = waiting == 0 && std::exchange(m_networkReturned, false);
        if (pass->outcome == CloudError::none) {
            m_committedTokens = pass->workingTokens;
        }
    }
    ++m_passesRun;
    // The end-of-queue work sees only the last pass's outcome.
    if (waiting == 0) {
        processQueueEnd(pass->outcome);
    }
    if (pass->activity || waiting == 0) {
        post(notifications::kSyncActivity, {{"status", false}});
    }
    // Before the queue is seen idle: its pass follows at once.
    if (networkReturned) {
        checkNetworkStatus(true);
    }
    bool next = false;
    {
        std::lock_guard lock(m_mutex);
        next = !m_stopped && !m_requests.empty();
        // m_passRunning stays true when a request waits, so admission does not start a second pass
        // alongside the one queued here.
        m_passRunning = next;
    }
    if (next) {
        platform::globalQueue().async(
            guarded([](CloudController& controller) { controller.startNextPass(); }));
    }
}

} // namespace qm
