#pragma once

#include "platform/safari/SFSafariPage.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm {

// The resources the content blocker reported as blocked, page by page, in
// report order with duplicates kept; nothing is kept beyond the process.
// Reports, navigation, validation, the popover and the completions of page
// queries reach it from different threads: every operation may be called from
// any thread and sees and leaves a consistent record.
class BlockingStatController {
public:
    // With the badge on, pruning starts at 20 recorded pages; with it off, at 10.
    static constexpr std::size_t kPruneThresholdBadgeOn = 20;
    static constexpr std::size_t kPruneThresholdBadgeOff = 10;

    BlockingStatController();

    void addURLsForPage(const std::vector<std::string>& urls, const platform::SFSafariPage& page);
    void removeURLsForPage(const platform::SFSafariPage& page);
    // Empties the page's list when it has one.
    void resetURLsForPage(const platform::SFSafariPage& page);
    void removeAllURLs();
    // 0 for a page never reported.
    std::size_t URLsCountForPage(const platform::SFSafariPage& page) const;
    // Once the record holds enough pages (above), asks the browser about each
    // page recorded now and forgets those that have neither a URL nor a tab.
    // Returns at once; the answers come later, in any order.
    void cleanupPages(bool blockingCounter);

private:
    struct Record {
        std::mutex mutex;
        std::map<platform::SFSafariPage, std::vector<std::string>> blockedRequests;
    };
    // Shared with the answers of cleanupPages, which may come after this goes.
    std::shared_ptr<Record> m_record;
};

} // namespace qm
