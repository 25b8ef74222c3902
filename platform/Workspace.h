#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop's URL services: URLs of the application's scheme reach the
// running program as text through its URL handler (from another process
// through the program's single-instance socket, starting the program when it
// does not run); web addresses open in the desktop's browser.
class Workspace {
public:
    using URLHandler = std::function<void(const std::string& url)>;
    // Whether a URL was opened; runs once, on a global queue.
    using OpenedHandler = std::function<void(bool opened)>;

    static constexpr std::string_view kDefaultOpener = "/usr/bin/xdg-open";
    static constexpr std::string_view kApplicationScheme = "quillmere";

    // The process's workspace.
    static Workspace& sharedWorkspace();

    // Web addresses are handed to `opener`, a program run without a shell
    // with the address as its one argument. The application's URLs start
    // `application` with the URL as its one argument when no instance runs
    // (by default the bundle's main executable).
    explicit Workspace(std::filesystem::path opener = std::filesystem::path(kDefaultOpener),
                       std::filesystem::path application = {});
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The handler of the application's URLs (the get-URL event), installed by
    // the program before launching finishes. URLs delivered before it was
    // installed go to it now, in order.
    void setURLHandler(URLHandler handler);
    // Hands a URL that reached this process (its command line, its
    // single-instance socket, a test) to the handler on the main queue.
    void deliverURL(std::string url);

    // On a global queue: hands a URL of the application's scheme to the
    // running program, or starts it with the URL; opens an "http" or "https"
    // address with the opener. Any other text is refused and logged. Whether
    // it was accepted; `opened`, when given, then learns whether it was
    // opened (a refused URL was not).
    bool openURL(std::string_view url, OpenedHandler opened = {});

private:
    struct Handling {
        std::mutex mutex;
        URLHandler handler;
        std::vector<std::string> waiting;
    };
    // Queued work holds the handling, so it may outlive the workspace.
    static void dispatchToHandler(const std::shared_ptr<Handling>& handling, std::string url);

    const std::filesystem::path m_opener;
    const std::filesystem::path m_application;
    const std::shared_ptr<Handling> m_handling = std::make_shared<Handling>();
};

} // namespace platform
