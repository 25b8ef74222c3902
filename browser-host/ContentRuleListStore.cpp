/*
 * Wraps WebKit's user content filter store behind calls that block until done. Each operation
 * starts WebKit's asynchronous call with PendingOperation::finished as its callback. It then runs
 * a private GMainLoop until that callback stores the result and quits the loop, and passes the
 * result to the matching finish call. Small deleters release the GLib objects on every path.
 */
#include "browser-host/ContentRuleListStore.h"

#include <webkit/webkit.h>

namespace qm {
namespace {

struct MainLoopRelease {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
struct BytesRelease {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorRelease>;

// One asynchronous store operation, run on the main loop until its callback.
struct PendingOperation {
    // A loop on the default main context, which is where WebKit dispatches the callback.
    std::unique_ptr<GMainLoop, MainLoopRelease> loop{g_main_loop_new(nullptr, FALSE)};
    GAsyncResult* result = nullptr;

    static void finished(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* operation = static_cast<PendingOperation*>(data);
        // The result is referenced so it outlives the callback, and the destructor releases it.
        operation->result = G_ASYNC_RESULT(g_object_ref(result));
        g_main_loop_quit(operation->loop.get());
    }

    GAsyncResult* run()
    {
        g_main_loop_run(loop.get());
        // Returns once finished has quit the loop. The result stays owned by the operation.
        return result;
    }

    ~PendingOperation()
    {
        if (result) {
            g_object_unref(result);
        }
    }
};

} // namespace

void ContentRuleListStore::StoreRelease::operator()(WebKitUserContentFilterStore* store) const
{
    g_object_unref(store);
}

ContentRuleListStore::ContentRuleListStore(const std::filesystem::path& directory)
    : m_store(webkit_user_content_filter_store_new(directory.c_str()))
{
}

ContentRuleListStore::~ContentRuleListStore() = default;

std::optional<std::string> ContentRuleListStore::compile(const std::string& identifier,
                                                         std::string_view source)
{
    // GBytes copies the source, so the string view only needs to live for this call.
    std::unique_ptr<GBytes, BytesRelease> bytes(g_bytes_new(source.data(), source.size()));
    PendingOperation operation;
    webkit_user_content_filter_store_save(m_store.get(), identifier.c_str(), bytes.get(), nullptr,
                                          &PendingOperation::finished, &operation);

    GError* rawError = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(m_store.get(), operation.run(), &rawError);
    ErrorPointer error(rawError);
    if (filter) {
        // The filter itself is not needed: success means the compiled list is now kept in the
        // store's folder.
        webkit_user_content_filter_unref(filter);
        return std::nullopt;
    }
    // Falls back to a fixed message when WebKit fails without an error.
    return std::string(error ? error->message : "The rule list could not be compiled.");
}

void ContentRuleListStore::remove(const std::string& identifier)
{
    PendingOperation operation;
    webkit_user_content_filter_store_remove(m_store.get(), identifier.c_str(), nullptr,
                                            &PendingOperation::finished, &operation);
    GError* rawError = nullptr;
    webkit_user_content_filter_store_remove_finish(m_store.get(), operation.run(), &rawError);
    // The error is freed and not reported, so remove gives no sign of failure.
    ErrorPointer error(rawError);
}

} // namespace qm
