// A toolbar extension for the browser window's tests, built on the platform's
// toolbar services. It keeps the blocked loads of the page and shows their
// count as its badge, echoes the page script's "clicked" messages back to
// the page, records every hook in order (and each message with its whole
// user information), and describes all of it as its popover's state. The
// popover control "dismiss" closes the popover from the extension's side,
// "send:NAME" sends the message NAME to the active page; "crash" makes it abort.
// QMTEST_TOOLBAR_BEHAVIOUR makes it misbehave from the start:
//   garbage   writes frames the window must drop, then good ones (a badge,
//             an image), and never answers a validation
//   overlong  writes a line over the limit

#include "platform/PlistValue.h"
#include "platform/safari/SFSafariApplication.h"
#include "platform/safari/SFSafariExtensionHandler.h"
#include "platform/safari/SFSafariTab.h"
#include "platform/safari/SFSafariToolbarItem.h"
#include "platform/safari/SFSafariWindow.h"
#include "platform/safari/SafariExtensionRuntime.h"
#include "platform/safari/ToolbarProtocol.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

// All fields are read and written under `mutex`, because hooks and completion handlers use the
// same shared instance.
struct Record {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> blocked;
    std::vector<std::string> rectangles;
    std::vector<std::string> windowRectangles;
    std::vector<std::string> messages;
    std::vector<std::string> payloads; // "name {userInfo as JSON}"
    // Set by Presenter when the popover opens and cleared when it closes.
    bool popoverOpen = false;

    // Copies every list under one lock, so the snapshot never mixes states from before and after a
    // hook.
    PlistDictionary state()
    {
        std::lock_guard lock(mutex);
        auto strings = [](const std::vector<std::string>& values) {
            PlistArray array;
            for (const auto& value : values) {
                array.emplace_back(value);
            }
            return PlistValue(array);
        };
        return {{"events", strings(events)},
                {"blocked", strings(blocked)},
                {"rectangles", strings(rectangles)},
                {"windowRectangles", strings(windowRectangles)},
                {"messages", strings(messages)},
                {"payloads", strings(payloads)},
                {"popoverOpen", PlistValue(popoverOpen)}};
    }

    // Takes the lock itself; with a non-recursive std::mutex it must not be called while `mutex`
    // is already held.
    std::size_t blockedCount()
    {
        std::lock_guard lock(mutex);
        return blocked.size();
    }

    void event(std::string text)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(text));
    }
};

Record& record()
{
    // One instance is built on first use and shared by both handlers and the presenter.
    static Record shared;
    return shared;
}

std::optional<std::string> badgeText(std::size_t count)
{
    // A count of zero gives no badge at all rather than "0"; for example, 12 blocked loads give
    // "12".
    return count > 0 ? std::optional(std::to_string(count)) : std::nullopt;
}

class Presenter : public SFSafariPopoverPresenter {
public:
    void presentPopover(const toolbar_protocol::PopoverAnchor& anchor) override
    {
        std::lock_guard lock(record().mutex);
        record().popoverOpen = true;
        // Each presentation adds one entry, and an anchor without a rectangle is recorded as
        // "null" so the lists stay the same length.
        record().rectangles.push_back(
            anchor.button ? toolbar_protocol::jsonFromRectangle(anchor.button).dump() : "null");
        record().windowRectangles.push_back(
            anchor.window ? toolbar_protocol::jsonFromRectangle(anchor.window).dump() : "null");
    }
    void closePopover() override
    {
        std::lock_guard lock(record().mutex);
        record().popoverOpen = false;
    }
    bool clickControl(const std::string& name) override;
    // No lock is held here, since state() takes it itself.
    PlistDictionary popoverState() override { return record().state(); }
};

std::shared_ptr<SFSafariExtensionViewController> controller()
{
    // The presenter is attached once, so every popoverViewController() call returns the same
    // controller.
    static const auto shared = [] {
        auto made = std::make_shared<SFSafariExtensionViewController>();
        made->setPresenter(std::make_shared<Presenter>());
        return made;
    }();
    return shared;
}

// Returns true for a control it handled and false for an unknown name; "dismiss" falls through to
// false when the controller cannot dismiss.
bool Presenter::clickControl(const std::string& name)
{
    if (name == "crash") {
        std::abort();
    }
    if (name == "dismiss" && controller()->respondsToDismissPopover()) {
        controller()->dismissPopover();
        return true;
    }
    if (name.starts_with("send:")) {
        // substr(5) strips "send:", so "send:VisualDone" sends "VisualDone". A missing window, tab
        // or page silently drops the message, and true is returned before delivery happens.
        SFSafariApplication::getActiveWindowWithCompletionHandler(
            [message = name.substr(5)](std::optional<SFSafariWindow> window) {
                if (!window) {
                    return;
                }
                window->getActiveTabWithCompletionHandler(
                    [message](std::optional<SFSafariTab> tab) {
                        if (!tab) {
                            return;
                        }
                        tab->getActivePageWithCompletionHandler(
                            [message](std::optional<SFSafariPage> page) {
                                if (page) {
                                    page->dispatchMessageToScriptWithName(message);
                                }
                            });
                    });
            });
        return true;
    }
    return false;
}

class TestHandler : public SFSafariExtensionHandler {
public:
    void messageReceivedWithName(const std::string& name, const SFSafariPage& page,
                                 const PlistDictionary& userInfo) override
    {
        {
            // Both lists are filled under the lock: messages keeps "name:value", with an empty
            // value when userInfo has no string "value", and payloads keeps the whole userInfo.
            std::lock_guard lock(record().mutex);
            const auto* value = userInfo.find("value");
            const auto* text = value ? value->get<std::string>() : nullptr;
            record().messages.push_back(name + ":" + (text ? *text : ""));
            record().payloads.push_back(name + " " +
                                        toolbar_protocol::jsonFromPlist(userInfo).dump());
        }
        // Only "clicked" is echoed, with the same userInfo, and outside the lock.
        if (name == "clicked") {
            page.dispatchMessageToScriptWithName("echo", userInfo);
        }
    }

    void validateToolbarItemInWindow(const SFSafariWindow&,
                                     ValidationHandler validationHandler) override
    {
        // Validation always enables the item, with a badge counted from the current blocked loads.
        validationHandler(true, badgeText(record().blockedCount()));
    }

    void popoverWillShowInWindow(const SFSafariWindow&) override
    {
        record().event("popoverWillShow");
    }
    void popoverDidCloseInWindow(const SFSafariWindow&) override
    {
        record().event("popoverDidClose");
    }
    std::shared_ptr<SFSafariExtensionViewController> popoverViewController() override
    {
        return controller();
    }

    void contentBlockerWithIdentifier(const std::string&, const std::vector<std::string>& urls,
                                      const SFSafariPage&) override
    {
        {
            // The block ends before the asynchronous chain below, because the completion handler
            // calls blockedCount(), which takes the lock again.
            std::lock_guard lock(record().mutex);
            record().events.push_back("blocked " + std::to_string(urls.size()));
            record().blocked.insert(record().blocked.end(), urls.begin(), urls.end());
        }
        // The badge through the platform's objects, as the real extension sets it.
        SFSafariApplication::getActiveWindowWithCompletionHandler(
            [](std::optional<SFSafariWindow> window) {
                if (!window) {
                    return;
                }
                window->getToolbarItemWithCompletionHandler(
                    [](std::optional<SFSafariToolbarItem> item) {
                        if (item) {
                            item->setBadgeText(badgeText(record().blockedCount()));
                        }
                    });
            });
    }

    void pageWillNavigateToURL(const SFSafariPage&, const std::optional<std::string>& url) override
    {
        std::lock_guard lock(record().mutex);
        // A missing URL is recorded as "(none)". Clearing the blocked list makes the badge count
        // only the page being loaded.
        record().events.push_back("willNavigate " + url.value_or("(none)"));
        record().blocked.clear();
    }
};

// Answers no validation.
class SilentHandler : public TestHandler {
public:
    // Never calls the validation handler, which leaves the window waiting for an answer that does
    // not come.
    void validateToolbarItemInWindow(const SFSafariWindow&, ValidationHandler) override {}
};

void writeToWindow(const std::string& bytes)
{
    // The window's socket is expected on descriptor 3.
    constexpr int kWindowSocket = 3;
    std::size_t written = 0;
    // Loops over partial writes and stops without a report on an error or a zero-byte write.
    while (written < bytes.size()) {
        const ssize_t count = write(kWindowSocket, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

} // namespace

int main()
{
    const char* behaviour = std::getenv("QMTEST_TOOLBAR_BEHAVIOUR");
    const std::string misbehaviour = behaviour ? behaviour : "";
    if (misbehaviour == "garbage") {
        // Malformed frames come first, before the runtime starts, then a badge and an image
        // command that are well formed.
        writeToWindow(
            "not json\n[1,2]\n{\"type\":\"command\",\"command\":\"nope\"}\n"
            "{\"type\":\"command\",\"command\":\"setBadge\",\"item\":\"4\",\"badge\":\"9\"}\n"
            "{\"type\":\"reply\",\"id\":999,\"value\":1}\n"
            "{\"type\":\"command\",\"command\":\"setBadge\",\"item\":4,\"badge\":\"7\"}\n"
            "{\"type\":\"command\",\"command\":\"setImage\",\"item\":4,"
            "\"image\":\"ToolbarItemDefault\"}\n");
        // The garbage case returns here with the silent handler and never reaches the normal start
        // below.
        return safariExtensionMain([] { return std::make_unique<SilentHandler>(); });
    }
    if (misbehaviour == "overlong") {
        // One byte more than the frame limit, sent before the normal handler starts.
        writeToWindow(std::string(toolbar_protocol::kMaxFrameBytes + 1, 'x'));
    }
    return safariExtensionMain([] { return std::make_unique<TestHandler>(); });
}
