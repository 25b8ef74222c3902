/*
 * Tests the extension context's completion rules: only the first completion counts, and a wait
 * ends when another thread completes.
 */
#include "platform/ExtensionContext.h"

#include "platform/Log.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::ExtensionContext;
using platform::ExtensionItem;
using platform::ItemProvider;

// The second completion is dropped and reported once in the log, so returned items stay those of
// the first.
TEST(ExtensionContextTest, FirstCompletionWins)
{
    platform::LogCapture log;
    ExtensionContext context;
    EXPECT_FALSE(context.returnedItems());

    context.completeRequestReturningItems({ExtensionItem{{ItemProvider("first")}}});
    context.completeRequestReturningItems({ExtensionItem{{ItemProvider("second")}}});

    const auto items = context.returnedItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().attachments.at(0).data(), "first");
    EXPECT_EQ(log.count("An extension request was completed twice"), 1u);
}

TEST(ExtensionContextTest, CompletionFromAnotherThreadEndsTheWait)
{
    // Shared ownership keeps the context alive for the completing thread while the main thread
    // blocks in the wait.
    auto context = std::make_shared<ExtensionContext>();
    std::thread completer([context] { context->completeRequestReturningItems({ExtensionItem{}}); });
    EXPECT_EQ(context->waitForCompletion().size(), 1u);
    completer.join();
}

} // namespace
