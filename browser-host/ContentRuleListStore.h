#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;

namespace qm {

// WebKit's store of compiled content-rule lists, kept in one folder. Each
// call runs WebKit's asynchronous operation on the GLib main loop of the
// default main context until it ends; use it from one thread.
class ContentRuleListStore {
public:
    explicit ContentRuleListStore(const std::filesystem::path& directory);
    ~ContentRuleListStore();
    ContentRuleListStore(const ContentRuleListStore&) = delete;
    ContentRuleListStore& operator=(const ContentRuleListStore&) = delete;

    // Compiles the JSON rule list and keeps it under the identifier, in place
    // of the one kept before. Returns WebKit's message when it rejects the
    // list; the list kept before then stays.
    std::optional<std::string> compile(const std::string& identifier, std::string_view source);

    void remove(const std::string& identifier);

private:
    struct StoreRelease {
        void operator()(WebKitUserContentFilterStore* store) const;
    };
    std::unique_ptr<WebKitUserContentFilterStore, StoreRelease> m_store;
};

} // namespace qm
