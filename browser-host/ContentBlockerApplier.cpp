/*
 * Brings a WebKit content manager in line with the stored content-blocker state through passes
 * over the known blockers. apply queues a callback and starts a pass when none is running. A pass
 * decides for each blocker whether it is wanted, removes unwanted filters at once and loads wanted
 * ones from the filter store asynchronously, one after another. loaded adds each filter and
 * resumes the walk. The pass then calls its callbacks and starts another if more were queued
 * meanwhile. The Pending state is shared with the asynchronous callbacks, so a load that finishes
 * after the applier is destroyed finds a null owner and does nothing.
 */
#include "browser-host/ContentBlockerApplier.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/KnownExtension.h"
#include "platform/Log.h"

#include <string>
#include <vector>

namespace qm {

// One pass over the content blockers, and the callers it answers.
struct ContentBlockerApplier::Pending {
    ContentBlockerApplier* owner = nullptr; // null once the applier is gone
    bool running = false;
    std::vector<std::function<void()>> waiting;         // asked for during the pass
    std::vector<std::function<void()>> answered;        // answered by the pass
    std::vector<std::pair<std::string, bool>> blockers; // identifier, wanted
    // Index into blockers of the one being applied; loaded uses it to know which identifier its
    // result belongs to.
    std::size_t next = 0;
};

ContentBlockerApplier::ContentBlockerApplier(WebKitUserContentManager* manager,
                                             const std::filesystem::path& storeDirectory)
    : m_manager(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)))
    , m_store(webkit_user_content_filter_store_new(storeDirectory.c_str()))
    , m_pending(std::make_shared<Pending>())
{
    m_pending->owner = this;
}

ContentBlockerApplier::~ContentBlockerApplier()
{
    // Pending may outlive the applier through a load still in flight, so the null owner tells
    // loaded to discard its result.
    m_pending->owner = nullptr;
    g_object_unref(m_store);
    g_object_unref(m_manager);
}

void ContentBlockerApplier::apply(std::function<void()> done)
{
    m_pending->waiting.push_back(std::move(done));
    if (!m_pending->running) {
        startPass(); // else the pass after the running one answers it
    }
}

void ContentBlockerApplier::startPass()
{
    auto& pending = *m_pending;
    pending.running = true;
    // Callers queued until now are answered by this pass. The moved-from vector is cleared so
    // later apply calls start from an empty queue.
    pending.answered = std::move(pending.waiting);
    pending.waiting.clear();
    pending.blockers.clear();
    pending.next = 0;
    // The states are read when the pass starts, so a change made during a pass is picked up only
    // by a later one.
    const ExtensionStates states(browser_files::extensionStatesFile());
    for (const auto& extension : knownExtensions()) {
        if (extension.kind != ExtensionKind::contentBlocker) {
            continue;
        }
        std::error_code error;
        // Wanted means enabled and with an applied list file. An error while checking for the file
        // counts as no file.
        const bool wanted =
            states.isEnabled(extension.identifier) &&
            std::filesystem::exists(browser_files::appliedListFile(extension.identifier), error);
        pending.blockers.emplace_back(extension.identifier, wanted);
    }
    applyNext();
}

void ContentBlockerApplier::applyNext()
{
    const auto pending = m_pending; // the answers may end this applier
    while (pending->next < pending->blockers.size()) {
        const auto& [identifier, wanted] = pending->blockers[pending->next];
        if (wanted) {
            // The heap copy of the shared pointer keeps Pending alive until loaded runs, and
            // loaded frees it.
            webkit_user_content_filter_store_load(m_store, identifier.c_str(), nullptr, &loaded,
                                                  new std::shared_ptr<Pending>(pending));
            return; // loaded() goes on
        }
        // An unwanted blocker only loses its filter, synchronously, and the walk goes straight on.
        webkit_user_content_manager_remove_filter_by_id(m_manager, identifier.c_str());
        ++pending->next;
    }
    // running is cleared before the answers, so an apply made from inside a callback starts its
    // own pass at once.
    pending->running = false;
    auto answered = std::move(pending->answered);
    pending->answered.clear();
    for (auto& done : answered) {
        done();
    }
    // A callback may have destroyed the applier, so a new pass starts only if it still exists and
    // callers are waiting.
    if (pending->owner && !pending->waiting.empty()) {
        pending->owner->startPass();
    }
}

void ContentBlockerApplier::loaded(GObject* store, GAsyncResult* result, gpointer data)
{
    // Taking ownership frees the heap shared pointer on every return path.
    const std::unique_ptr<std::shared_ptr<Pending>> keep(
        static_cast<std::shared_ptr<Pending>*>(data));
    auto pending = *keep;
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    auto* owner = pending->owner;
    // With the applier gone, only the filter and the error are released.
    if (!owner) {
        if (filter) {
            webkit_user_content_filter_unref(filter);
        }
        g_clear_error(&error);
        return;
    }
    const auto& identifier = pending->blockers[pending->next].first;
    // The old filter goes first, so the manager holds at most one filter per identifier. A failed
    // load leaves that blocker with none.
    webkit_user_content_manager_remove_filter_by_id(owner->m_manager, identifier.c_str());
    if (filter) {
        webkit_user_content_manager_add_filter(owner->m_manager, filter);
        webkit_user_content_filter_unref(filter);
    } else {
        platform::generalLog().error("The browser cannot load the rule list of " + identifier +
                                     ": " + (error ? error->message : "unknown error"));
    }
    g_clear_error(&error);
    // The walk goes on after a failure as well, so one bad list does not hold up the callbacks.
    ++pending->next;
    owner->applyNext();
}

} // namespace qm
