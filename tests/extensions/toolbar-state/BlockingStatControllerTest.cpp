/*
 * Tests the per-page lists of blocked URLs. A report appends to its page's list with duplicates
 * kept, counts are per page, and reset, remove and removeAll clear one page or all. cleanupPages
 * asks the browser for page properties only once enough pages are recorded: 20 with the badge on,
 * 10 without. It then asks for the tabs of pages without an address and forgets pages with
 * neither. Tests wait on a getActiveWindow round trip to know earlier requests are answered. A
 * threaded test lets reports, counts, removals and pruning interleave.
 */
#include "extensions/toolbar/state/BlockingStatController.h"

#include "platform/safari/SFSafariApplication.h"
#include "support/CompletionRecorder.h"
#include "support/FakeSafariHost.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::SFSafariPage;
using qm::BlockingStatController;
using qmtest::FakeSafariHost;

// Pages from 100 on, each reported once with one URL.
void reportPages(BlockingStatController& lists, int count)
{
    for (int index = 0; index < count; ++index) {
        // Each page gets one URL, so after pruning every count is 0 or 1.
        lists.addURLsForPage({"https://ads.example/" + std::to_string(index)},
                             SFSafariPage(100 + index));
    }
}

// The browser has answered every request sent before this returns.
void waitForEarlierRequests()
{
    qmtest::CompletionRecorder<std::optional<platform::SFSafariWindow>> answered;
    // Relies on the host answering in the order requests were sent.
    platform::SFSafariApplication::getActiveWindowWithCompletionHandler(answered.handler());
    ASSERT_TRUE(answered.waitForCall());
}

std::size_t propertyRequests(const FakeSafariHost& host)
{
    std::size_t count = 0;
    for (const auto& request : host.requests()) {
        // Counts only property requests, so the waiting call's own window request is not included.
        count += request["request"] == "pageProperties" ? 1 : 0;
    }
    return count;
}

TEST(BlockingStatControllerTest, ListsKeepEveryReportInOrderPageByPage)
{
    BlockingStatController lists;
    const SFSafariPage page(1);
    const SFSafariPage other(2);
    EXPECT_EQ(lists.URLsCountForPage(page), 0u) << "never reported";

    lists.addURLsForPage({"https://a.example/x.js", "https://a.example/x.js"}, page);
    lists.addURLsForPage({"https://a.example/x.js"}, page);
    lists.addURLsForPage({"https://b.example/y.png"}, other);
    // Two from the first report and one from the second: 3.
    EXPECT_EQ(lists.URLsCountForPage(page), 3u) << "duplicates count";
    EXPECT_EQ(lists.URLsCountForPage(other), 1u);

    // reset empties the list, but the page can be reported again at once.
    lists.resetURLsForPage(page);
    EXPECT_EQ(lists.URLsCountForPage(page), 0u);
    lists.addURLsForPage({"https://a.example/z.js"}, page);
    EXPECT_EQ(lists.URLsCountForPage(page), 1u);

    // remove drops only this page; the other keeps its one URL.
    lists.removeURLsForPage(page);
    EXPECT_EQ(lists.URLsCountForPage(page), 0u);
    EXPECT_EQ(lists.URLsCountForPage(other), 1u);

    lists.removeAllURLs();
    EXPECT_EQ(lists.URLsCountForPage(other), 0u);
}

TEST(BlockingStatControllerTest, PruningStartsOnceEnoughPagesAreRecorded)
{
    const struct {
        bool badge;
        int pages;
        bool asks;
    } cases[] = {
        {true, 19, false},
        {true, 20, true},
        {false, 9, false},
        {false, 10, true},
    };
    for (const auto& c : cases) {
        // A new host for each case, so only this case's requests are counted.
        FakeSafariHost host(FakeSafariHost::plainHandlers());
        BlockingStatController lists;
        reportPages(lists, c.pages);
        lists.cleanupPages(c.badge);
        waitForEarlierRequests();
        // Once pruning starts, each recorded page is asked about once, for example 20 requests for
        // 20 pages.
        EXPECT_EQ(propertyRequests(host), c.asks ? std::size_t(c.pages) : 0u)
            << "badge " << c.badge << ", " << c.pages << " pages";
    }
}

TEST(BlockingStatControllerTest, PruningForgetsOnlyPagesWithNeitherAddressNorTab)
{
    // Pages 100 to 109: 100 has an address, 101 only a tab, 102 no address
    // and no tab, 103 is gone; the others have addresses.
    FakeSafariHost::Script script;
    // Cleared so that only the pages scripted here answer.
    script.properties.clear();
    script.containingTabs.clear();
    for (int page = 100; page < 110; ++page) {
        script.properties[page] = {"https://site.example/", "", true};
    }
    script.properties[101] = {std::nullopt, "", false};
    script.containingTabs[101] = 7;
    script.properties[102] = {std::nullopt, "", false};
    // Page 103 gets no answer at all and is forgotten like page 102.
    script.properties.erase(103);
    FakeSafariHost host(FakeSafariHost::plainHandlers(), script);

    BlockingStatController lists;
    reportPages(lists, 10);
    lists.cleanupPages(false);
    // The properties are answered, then the tabs of the pages without an address.
    waitForEarlierRequests();
    // The second wait covers the tab requests, which go out only after the property answers
    // arrive.
    waitForEarlierRequests();
    EXPECT_EQ(lists.URLsCountForPage(SFSafariPage(102)), 0u);
    EXPECT_EQ(lists.URLsCountForPage(SFSafariPage(103)), 0u);
    for (const int kept : {100, 101, 104, 109}) {
        EXPECT_EQ(lists.URLsCountForPage(SFSafariPage(kept)), 1u) << kept;
    }
}

TEST(BlockingStatControllerTest, AnswersAfterTheListsAreGoneChangeNothing)
{
    FakeSafariHost::Script script;
    script.properties.clear();
    script.containingTabs.clear();
    FakeSafariHost host(FakeSafariHost::plainHandlers(), script);
    {
        BlockingStatController lists;
        reportPages(lists, 10);
        // The controller is destroyed before any answer arrives; the waits below only show that
        // the late answers complete.
        lists.cleanupPages(false);
    }
    waitForEarlierRequests();
    waitForEarlierRequests();
}

TEST(BlockingStatControllerTest, ConcurrentReportsCountsRemovalsAndPruningStayConsistent)
{
    // Not hosted: every page query answers nothing, so pruning removes pages
    // while the other threads report, count and remove them.
    BlockingStatController lists;
    // Stops the counting thread once the writers and the pruner have finished.
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 2; ++worker) {
        threads.emplace_back([&, worker] {
            for (int round = 0; round < 400; ++round) {
                // Worker 0 uses pages 0 to 29 and worker 1 uses pages 1 to 30. Together they send
                // 800 URLs, so no single count may exceed 800.
                lists.addURLsForPage({"https://a.example/" + std::to_string(round)},
                                     SFSafariPage(round % 30 + worker));
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop) {
            for (int page = 0; page < 31; ++page) {
                EXPECT_LE(lists.URLsCountForPage(SFSafariPage(page)), 800u);
            }
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
            // Removes one page, then prunes with the badge alternately on and off.
            lists.removeURLsForPage(SFSafariPage(round % 31));
            lists.cleanupPages(round % 2 == 0);
        }
    });
    for (std::size_t index = 0; index < threads.size(); ++index) {
        // The counting thread (index 2) runs until stop is set, so it is joined last, after the
        // others finish.
        if (index != 2) {
            threads[index].join();
        }
    }
    stop = true;
    threads[2].join();
    // After removeAll all 31 pages must read 0, whatever state the race left.
    lists.removeAllURLs();
    for (int page = 0; page < 31; ++page) {
        EXPECT_EQ(lists.URLsCountForPage(SFSafariPage(page)), 0u);
    }
}

} // namespace
