/*
 * Keeps blocked URLs per page in a record whose mutex guards the map, held through a shared
 * pointer. Adding, removing, resetting and counting each take the lock for one map operation.
 * cleanupPages copies the page keys under the lock and releases it before querying the browser for
 * each page. Its completions hold only a weak reference, so they erase a page only while the
 * record still exists.
 */
#include "extensions/toolbar/state/BlockingStatController.h"

#include "platform/safari/SFSafariTab.h"

namespace qm {

BlockingStatController::BlockingStatController()
    : m_record(std::make_shared<Record>())
{
}

void BlockingStatController::addURLsForPage(const std::vector<std::string>& urls,
                                            const platform::SFSafariPage& page)
{
    std::lock_guard lock(m_record->mutex);
    // operator[] creates an empty list for a page reported for the first time, so appending needs
    // no separate insert.
    auto& list = m_record->blockedRequests[page];
    list.insert(list.end(), urls.begin(), urls.end());
}

void BlockingStatController::removeURLsForPage(const platform::SFSafariPage& page)
{
    std::lock_guard lock(m_record->mutex);
    m_record->blockedRequests.erase(page);
}

void BlockingStatController::resetURLsForPage(const platform::SFSafariPage& page)
{
    std::lock_guard lock(m_record->mutex);
    // Unlike removeURLsForPage, this keeps the entry with an empty list, so the page still counts
    // toward the prune threshold and its count reads 0.
    if (const auto entry = m_record->blockedRequests.find(page);
        entry != m_record->blockedRequests.end()) {
        entry->second.clear();
    }
}

void BlockingStatController::removeAllURLs()
{
    std::lock_guard lock(m_record->mutex);
    m_record->blockedRequests.clear();
}

std::size_t BlockingStatController::URLsCountForPage(const platform::SFSafariPage& page) const
{
    std::lock_guard lock(m_record->mutex);
    const auto entry = m_record->blockedRequests.find(page);
    return entry == m_record->blockedRequests.end() ? 0 : entry->second.size();
}

void BlockingStatController::cleanupPages(bool blockingCounter)
{
    std::vector<platform::SFSafariPage> pages;
    {
        std::lock_guard lock(m_record->mutex);
        const auto threshold = blockingCounter ? kPruneThresholdBadgeOn : kPruneThresholdBadgeOff;
        // For example, with the badge on, 19 recorded pages prune nothing, while 20 send a query
        // for every page.
        if (m_record->blockedRequests.size() < threshold) {
            return;
        }
        for (const auto& [page, urls] : m_record->blockedRequests) {
            pages.push_back(page);
        }
    }
    // The lock is already released, so a completion that runs at once can take it. The reference
    // is weak, so a completion arriving after the controller is gone finds no record and does
    // nothing.
    const std::weak_ptr<Record> record = m_record;
    for (const auto& page : pages) {
        page.getPropertiesWithCompletionHandler(
            [record, page](std::optional<platform::SFSafariPageProperties> properties) {
                // A page that still reports a URL is kept without asking for its tab.
                if (properties && properties->url) {
                    return;
                }
                page.getContainingTabWithCompletionHandler(
                    [record, page](std::optional<platform::SFSafariTab> tab) {
                        const auto alive = record.lock();
                        if (tab || !alive) {
                            return;
                        }
                        std::lock_guard lock(alive->mutex);
                        alive->blockedRequests.erase(page);
                    });
            });
    }
}

} // namespace qm
