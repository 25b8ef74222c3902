#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <webkit/webkit.h>

namespace qm {

// Puts each content blocker's applied list into a view's content manager:
// the compiled list of every enabled blocker from WebKit's store, none for
// a disabled one or one without a list. Runs on the GLib loop; applications
// finish in the order they were asked for.
class ContentBlockerApplier {
public:
    ContentBlockerApplier(WebKitUserContentManager* manager,
                          const std::filesystem::path& storeDirectory);
    ~ContentBlockerApplier();
    ContentBlockerApplier(const ContentBlockerApplier&) = delete;
    ContentBlockerApplier& operator=(const ContentBlockerApplier&) = delete;

    // done runs once the manager holds what is stored now.
    void apply(std::function<void()> done);

private:
    struct Pending;
    void startPass();
    void applyNext();
    static void loaded(GObject* store, GAsyncResult* result, gpointer data);

    WebKitUserContentManager* m_manager;
    WebKitUserContentFilterStore* m_store;
    std::shared_ptr<Pending> m_pending;
};

} // namespace qm
