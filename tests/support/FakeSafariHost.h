#pragma once

#include "platform/Error.h"
#include "platform/safari/SFSafariPageProperties.h"
#include "platform/safari/SafariExtensionRuntime.h"
#include "platform/safari/SafariHostConnection.h"
#include "platform/safari/ToolbarProtocol.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qmtest {

// The browser window's side of a toolbar extension, in the test's own
// process: it hosts the extension code under test over a socket pair,
// answers its requests from a script, records its commands and sends it hooks.
class FakeSafariHost {
public:
    using Json = platform::toolbar_protocol::Json;

    // What the browser answers. Missing entries are absences (null).
    struct Script {
        std::optional<std::int64_t> activeWindow = 1;
        std::map<std::int64_t, std::int64_t> activeTabs{{1, 2}};     // window -> tab
        std::map<std::int64_t, std::int64_t> activePages{{2, 3}};    // tab -> page
        std::map<std::int64_t, std::int64_t> toolbarItems{{1, 4}};   // window -> item
        std::map<std::int64_t, std::int64_t> containingTabs{{3, 2}}; // page -> tab
        std::map<std::int64_t, platform::SFSafariPageProperties> properties{
            {3, {"https://example.com/", "Example", true}}};
        // Content blockers whose reload fails, with the error.
        std::map<std::string, platform::Error> reloadErrors;
        platform::SafariHostFacts hello;

        // The default script with the services version told in the hello
        // (none: it tells none).
        static Script withServicesVersion(std::optional<std::int64_t> servicesVersion);
    };

    // Handlers that do nothing of their own, for code that only needs a
    // hosting browser.
    static platform::SafariHandlerFactory plainHandlers();

    struct Validation {
        bool enabled = false;
        std::optional<std::string> badge;
    };

    // Hosts the extension made by the factory (SafariHostConnection::current()
    // while this lives), after the hello of the script.
    FakeSafariHost(platform::SafariHandlerFactory factory, Script script);
    explicit FakeSafariHost(platform::SafariHandlerFactory factory);
    ~FakeSafariHost();
    FakeSafariHost(const FakeSafariHost&) = delete;
    FakeSafariHost& operator=(const FakeSafariHost&) = delete;

    void setScript(Script script);

    // Hooks.
    void message(std::int64_t page, const std::string& name, const Json& userInfo = Json::object());
    // Waits up to 10 s for the answer.
    std::optional<Validation> validate(std::int64_t window = 1);
    void popoverWillShow(std::int64_t window, const Json& rect);
    void popoverDidClose(std::int64_t window = 1);
    void blocked(std::int64_t page, const std::vector<std::string>& urls,
                 const std::string& contentBlocker = "blocker");
    void willNavigate(std::int64_t page, const std::optional<std::string>& url);
    std::optional<Json> popoverClick(const std::string& control);
    std::optional<Json> popoverSelect(const std::string& control, std::int64_t index);
    std::optional<Json> popoverState();

    // Requests of the kind wait for their answers until releaseAnswers(); the
    // others are answered at once, as every request is while none is held.
    void holdAnswers(std::string_view kind);
    // Answers the held requests, in order, and holds no more.
    void releaseAnswers();

    // Writes these bytes as they are (malformed frames).
    void sendRaw(const std::string& bytes);
    // Ends the connection, as a window that closes.
    void end();

    // The extension's commands and requests so far, in order.
    std::vector<Json> commands() const;
    std::vector<Json> requests() const;
    // Waits up to 10 s until at least count commands arrived.
    bool waitForCommands(std::size_t count) const;
    // Waits up to 10 s until the extension ended its side.
    bool waitForExtensionEnd() const;
    std::thread::id readerThread() const { return m_reader.get_id(); }

private:
    void read();
    void receive(const Json& frame);
    Json answer(const Json& request);
    void send(const Json& frame);
    void reply(const Json& request, const Json& value);
    std::optional<Json> sendAndWait(Json hook);

    platform::FileDescriptor m_socket;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Script m_script;
    std::vector<Json> m_commands;
    std::vector<Json> m_requests;
    std::map<std::int64_t, std::optional<Json>> m_replies;
    std::optional<std::string> m_heldKind;
    std::vector<Json> m_held;
    std::int64_t m_nextId = 1;
    bool m_extensionEnded = false;
    std::mutex m_writeMutex;
    std::thread m_reader;
    std::unique_ptr<platform::SafariExtensionRuntime> m_runtime;
};

} // namespace qmtest
