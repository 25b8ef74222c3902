/*
 * Runs the text, date, URL and identifier utilities from eight threads at once and counts every
 * result that differs from its expected value. Each thread checks all the utilities forty times.
 * The counter is atomic, so increments from different threads are not lost, and any wrong value in
 * any round makes the final count nonzero.
 */
#include "model/DateUtilities.h"
#include "model/Generator.h"
#include "model/TextChecks.h"
#include "model/TextTransforms.h"
#include "model/UrlText.h"
#include "platform/Idna.h"

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The utilities are called from the main thread, the rule queue and the
// toolbar extension's threads at once; run them side by side (meant for the
// ThreadSanitizer build).
TEST(TextConcurrencyTest, UtilitiesFromEightThreads)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> mismatches{0};
    std::latch start(kThreads); // first uses (lazy set-up) overlap too
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&mismatches, &start] {
            // No thread starts until all eight have arrived, so their first calls overlap.
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                // The offset +02:00 places the instant two hours earlier, hence 1614834367.5 -
                // 7200. The generated identifiers are checked only for their lengths, 40 and 10.
                const bool ok =
                    qm::hostFromURL("https://bücher.example/a?b=1") == "xn--bcher-kva.example" &&
                    platform::idnaToUnicode("xn--bcher-kva.example") == "bücher.example" &&
                    qm::normalizeString("حظر الإعلانات") == "hzr alaʿlanat" &&
                    !qm::checkInvalidRegularExpression("^https?://([^:/]+\\.)?a\\.b[:/]") &&
                    qm::checkValidDomain("shop.example.org") &&
                    qm::cleansedString("\na\r\nb\n") == "a b" &&
                    qm::escapeData(std::string("a.b")) == "a\\.b" &&
                    qm::dateFromRFC3339String(std::string_view("2021-03-04T05:06:07Z")) ==
                        1614834367.0 &&
                    qm::dateFromRFC3339String(std::string_view("2021-03-04T05:06:07.5+02:00")) ==
                        1614834367.5 - 7200 &&
                    qm::Generator::customRuleID(qm::BlockerAction::blockWebsites, "p").size() ==
                        40 &&
                    qm::Generator::profileID().size() == 10;
                if (!ok)
                    ++mismatches;
            }
        });
    }
    // Joining before reading the count makes every increment visible.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
