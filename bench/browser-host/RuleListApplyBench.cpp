// Applying a content blocker's compiled list to a view's content manager
// (loading it from WebKit's store and adding it), next to WebKit's compile
// of the same list, for 150,000 rules.

#include "BenchmarkHome.h"

#include <filesystem>
#include <string>
#include <webkit/webkit.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRules = 150'000;
constexpr const char* kIdentifier = "bench-list";

// One JSON array of kRules block rules; each url-filter carries its index, so no two rules match
// the same host, e.g. index 7 targets ads7.example.com.
std::string ruleList()
{
    std::string list = "[";
    for (int index = 0; index < kRules; ++index) {
        // A comma goes before every rule except the first.
        list += index ? "," : "";
        list += R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads)" + std::to_string(index) +
                R"(\\.example\\.com[:/]"},"action":{"type":"block"}})";
    }
    return list + "]";
}

// Runs the loop of the default context until the operation's callback.
struct Wait {
    // A null context means the default main context, on which the store's callbacks are
    // dispatched.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GAsyncResult* result = nullptr;
    ~Wait()
    {
        g_clear_object(&result);
        g_main_loop_unref(loop);
    }
    static void finished(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* wait = static_cast<Wait*>(data);
        // A reference is kept because the result is handed in only for the callback; the
        // destructor drops it.
        wait->result = G_ASYNC_RESULT(g_object_ref(result));
        g_main_loop_quit(wait->loop);
    }
    GAsyncResult* run()
    {
        // Blocks until finished quits the loop, so the operation must already have been started.
        g_main_loop_run(loop);
        return result;
    }
};

WebKitUserContentFilterStore* store()
{
    static const qmbench::BenchmarkHome home;
    // Created once, in a benchmark home that lives until the process exits.
    static WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new((home.path() / "ContentRuleLists").c_str());
    return store;
}

void compile(WebKitUserContentFilterStore* store, GBytes* source)
{
    Wait wait;
    // The same identifier every time, so each save replaces the previously compiled list.
    webkit_user_content_filter_store_save(store, kIdentifier, source, nullptr, &Wait::finished,
                                          &wait);
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(store, wait.run(), nullptr);
    // A failed compile gives null and is not reported.
    if (filter) {
        webkit_user_content_filter_unref(filter);
    }
}

void BM_CompileList(benchmark::State& state)
{
    const auto text = ruleList();
    GBytes* source = g_bytes_new(text.data(), text.size());
    for (auto _ : state) {
        compile(store(), source);
    }
    g_bytes_unref(source);
}
BENCHMARK(BM_CompileList)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ApplyCompiledList(benchmark::State& state)
{
    const auto text = ruleList();
    GBytes* source = g_bytes_new(text.data(), text.size());
    // Compiled once before the loop, so each iteration times only loading and adding.
    compile(store(), source);
    g_bytes_unref(source);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    for (auto _ : state) {
        Wait wait;
        webkit_user_content_filter_store_load(store(), kIdentifier, nullptr, &Wait::finished,
                                              &wait);
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_load_finish(store(), wait.run(), nullptr);
        if (!filter) {
            state.SkipWithError("the compiled list did not load");
            break;
        }
        // Removing the filter of the same identifier first leaves the manager with one copy of the
        // list in each iteration.
        webkit_user_content_manager_remove_filter_by_id(manager, kIdentifier);
        webkit_user_content_manager_add_filter(manager, filter);
        webkit_user_content_filter_unref(filter);
    }
    g_object_unref(manager);
}
BENCHMARK(BM_ApplyCompiledList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
