/*
 * Runs the browser's end of the toolbar protocol over a Unix socket pair inside the test process.
 * The constructor sends the hello, starts a reader thread, then creates the extension runtime on
 * the other end. The reader turns each newline-ended frame into a recorded request, command or
 * reply, and answers requests from the script unless their kind is held. Hooks that need an answer
 * register an id in m_replies and wait on m_changed until the reader fills it. m_mutex guards the
 * script and all recorded state, while m_writeMutex alone serialises writes, so replies go out
 * without holding m_mutex.
 */
#include "support/FakeSafariHost.h"

#include "platform/io/WriteAll.h"
#include "platform/safari/LineStream.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qmtest {
namespace {

using namespace platform::toolbar_protocol;

// Bounds every wait in this host, so a silent extension fails a test instead of hanging it.
constexpr auto kWait = std::chrono::seconds(10);

Json idOrNull(const std::map<std::int64_t, std::int64_t>& table, const Json& key)
{
    // The key must be an integer, because get throws otherwise; a key missing from the table
    // answers null.
    const auto found = table.find(key.get<std::int64_t>());
    return found == table.end() ? Json() : Json(found->second);
}

Json helloFrame(const platform::SafariHostFacts& facts)
{
    Json hello{{"type", kTypeHello},
               {"toolbarItemTakesImage", facts.toolbarItemTakesImage},
               {"popoverDismissable", facts.popoverDismissable}};
    // An absent version is left out of the hello rather than sent as null.
    if (facts.servicesVersion) {
        hello["servicesVersion"] = *facts.servicesVersion;
    }
    return hello;
}

} // namespace

FakeSafariHost::Script
FakeSafariHost::Script::withServicesVersion(std::optional<std::int64_t> servicesVersion)
{
    Script script;
    script.hello.servicesVersion = servicesVersion;
    return script;
}

platform::SafariHandlerFactory FakeSafariHost::plainHandlers()
{
    // Each call of the factory makes a fresh default handler.
    return [] { return std::make_unique<platform::SFSafariExtensionHandler>(); };
}

FakeSafariHost::FakeSafariHost(platform::SafariHandlerFactory factory, Script script)
    : m_script(std::move(script))
{
    std::array<int, 2> ends{};
    // SOCK_CLOEXEC keeps both ends out of child processes that a test spawns.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        throw std::system_error(errno, std::generic_category(), "socketpair");
    }
    // ends[0] is the host's end; ends[1] goes to the runtime.
    m_socket = platform::FileDescriptor(ends[0]);
    // The hello is written before the runtime exists; the socket buffers it until the extension
    // reads its first frame.
    send(helloFrame(m_script.hello));
    // The reader starts before the runtime is made, so any request sent during start-up has
    // someone to answer it.
    m_reader = std::thread([this] { read(); });
    m_runtime = std::make_unique<platform::SafariExtensionRuntime>(
        platform::FileDescriptor(ends[1]), std::move(factory));
}

FakeSafariHost::FakeSafariHost(platform::SafariHandlerFactory factory)
    : FakeSafariHost(std::move(factory), Script())
{
}

FakeSafariHost::~FakeSafariHost()
{
    // Destroying the runtime first lets the extension close its end. shutdown then gives the
    // reader's blocking read an end of file either way, so join cannot block forever.
    m_runtime.reset();
    ::shutdown(m_socket.get(), SHUT_RDWR);
    m_reader.join();
}

void FakeSafariHost::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeSafariHost::read()
{
    // Each line is checked as a frame from the extension; a malformed one fails the current test,
    // but reading goes on.
    readLines(m_socket.get(), [this](std::string_view line) {
        if (const auto frame = checkFrame(line, Sender::extension)) {
            receive(*frame);
        } else {
            ADD_FAILURE() << "The extension sent a malformed frame: " << line;
        }
    });
    {
        std::lock_guard lock(m_mutex);
        // Set once the stream ends, whether the extension closed it or end() or the destructor
        // shut it down.
        m_extensionEnded = true;
    }
    m_changed.notify_all();
}

void FakeSafariHost::receive(const Json& frame)
{
    const auto& type = frame["type"];
    if (type == kTypeRequest) {
        std::optional<Json> value;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(frame);
            // Only requests of the held kind wait in m_held; every other request is answered now.
            if (m_heldKind && frame["request"] == *m_heldKind) {
                m_held.push_back(frame);
            } else {
                // answer() reads m_script, which setScript may replace, so it runs under the lock.
                value = answer(frame);
            }
        }
        // The reply goes out after unlocking; send needs only m_writeMutex.
        if (value) {
            reply(frame, *value);
        }
    } else {
        std::lock_guard lock(m_mutex);
        // Any frame that is neither a request nor a command is taken as a reply and must carry an
        // integer id.
        if (type == kTypeCommand) {
            m_commands.push_back(frame);
        } else if (const auto waiting = m_replies.find(frame["id"].get<std::int64_t>());
                   waiting != m_replies.end()) {
            // Only ids that sendAndWait still waits for are filled; late or unknown replies are
            // dropped.
            waiting->second = frame["value"];
        }
    }
    // Every frame wakes all waiters so they recheck their conditions.
    m_changed.notify_all();
}

Json FakeSafariHost::answer(const Json& request)
{
    // Callers hold m_mutex.
    const auto& kind = request["request"];
    if (kind == kRequestActiveWindow) {
        return m_script.activeWindow ? Json(*m_script.activeWindow) : Json();
    }
    if (kind == kRequestActiveTab) {
        return idOrNull(m_script.activeTabs, request["window"]);
    }
    if (kind == kRequestActivePage) {
        return idOrNull(m_script.activePages, request["tab"]);
    }
    if (kind == kRequestToolbarItem) {
        return idOrNull(m_script.toolbarItems, request["window"]);
    }
    if (kind == kRequestContainingTab) {
        return idOrNull(m_script.containingTabs, request["page"]);
    }
    if (kind == kRequestPageProperties) {
        const auto found = m_script.properties.find(request["page"].get<std::int64_t>());
        if (found == m_script.properties.end()) {
            return Json();
        }
        const auto& properties = found->second;
        // An absent URL is sent as null.
        return Json{{"url", properties.url ? Json(*properties.url) : Json()},
                    {"title", properties.title},
                    {"active", properties.active}};
    }
    // contentBlocker.reload
    const auto failure = m_script.reloadErrors.find(request["identifier"].get<std::string>());
    // Any other kind is treated as a content blocker reload. Null means it succeeded; otherwise
    // the scripted error is returned.
    if (failure == m_script.reloadErrors.end()) {
        return Json();
    }
    return Json{{"domain", failure->second.domain},
                {"code", failure->second.code},
                {"message", failure->second.message}};
}

void FakeSafariHost::holdAnswers(std::string_view kind)
{
    std::lock_guard lock(m_mutex);
    // Only one kind is held at a time; a second call replaces it, and requests already held stay
    // held.
    m_heldKind = std::string(kind);
}

void FakeSafariHost::releaseAnswers()
{
    std::vector<std::pair<Json, Json>> answers;
    {
        std::lock_guard lock(m_mutex);
        m_heldKind.reset();
        // Answers are computed in arrival order from the script as it is at release, not as it was
        // when each request came.
        for (auto& request : m_held) {
            answers.emplace_back(request, answer(request));
        }
        m_held.clear();
    }
    // Replies are sent after unlocking, the same as in receive().
    for (const auto& [request, value] : answers) {
        reply(request, value);
    }
}

void FakeSafariHost::reply(const Json& request, const Json& value)
{
    // The reply carries the request's id, so the extension can match it.
    send(Json{{"type", kTypeReply}, {"id", request["id"]}, {"value", value}});
}

void FakeSafariHost::send(const Json& frame)
{
    // dump() without indentation writes no newlines, so each frame is exactly one line.
    sendRaw(frame.dump() + "\n");
}

void FakeSafariHost::sendRaw(const std::string& bytes)
{
    // Keeps frames from the test thread and the reader thread from interleaving.
    std::lock_guard lock(m_writeMutex);
    // A program that went away is what some tests wait for; they read its end.
    static_cast<void>(platform::sendAll(m_socket.get(), bytes));
}

std::optional<FakeSafariHost::Json> FakeSafariHost::sendAndWait(Json hook)
{
    std::int64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        // Ids start at 1 and only grow, so one host never reuses an id.
        id = m_nextId++;
        // The id is registered before the hook is sent, so a fast reply is not dropped as unknown
        // by receive().
        m_replies.emplace(id, std::nullopt);
    }
    hook["type"] = kTypeHook;
    hook["id"] = id;
    send(hook);
    std::unique_lock lock(m_mutex);
    // This wait does not end early when the extension ends, only when a reply arrives or after
    // kWait.
    m_changed.wait_for(lock, kWait, [&] { return m_replies[id].has_value(); });
    // nullopt means no reply came in time; a reply whose value is null still counts as a reply.
    auto value = m_replies[id];
    // Erasing the id makes a reply that comes later get dropped.
    m_replies.erase(id);
    return value;
}

void FakeSafariHost::message(std::int64_t page, const std::string& name, const Json& userInfo)
{
    send(Json{{"type", kTypeHook},
              {"hook", kHookMessage},
              {"page", page},
              {"name", name},
              {"userInfo", userInfo}});
}

std::optional<FakeSafariHost::Validation> FakeSafariHost::validate(std::int64_t window)
{
    const auto value = sendAndWait(Json{{"hook", kHookValidate}, {"window", window}});
    // No reply, or a value that is not an object, gives no validation.
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    Validation validation;
    // A missing enabled reads as false, and a badge is kept only when it is a string.
    validation.enabled = value->value("enabled", false);
    if (const auto& badge = (*value)["badge"]; badge.is_string()) {
        validation.badge = badge.get<std::string>();
    }
    return validation;
}

void FakeSafariHost::popoverWillShow(std::int64_t window, const Json& rect)
{
    send(Json{
        {"type", kTypeHook}, {"hook", kHookPopoverWillShow}, {"window", window}, {"rect", rect}});
}

void FakeSafariHost::popoverDidClose(std::int64_t window)
{
    send(Json{{"type", kTypeHook}, {"hook", kHookPopoverDidClose}, {"window", window}});
}

void FakeSafariHost::blocked(std::int64_t page, const std::vector<std::string>& urls,
                             const std::string& contentBlocker)
{
    send(Json{{"type", kTypeHook},
              {"hook", kHookBlocked},
              {"page", page},
              {"contentBlocker", contentBlocker},
              {"urls", urls}});
}

void FakeSafariHost::willNavigate(std::int64_t page, const std::optional<std::string>& url)
{
    send(Json{{"type", kTypeHook},
              {"hook", kHookWillNavigate},
              {"page", page},
              {"url", url ? Json(*url) : Json()}});
}

std::optional<FakeSafariHost::Json> FakeSafariHost::popoverClick(const std::string& control)
{
    return sendAndWait(Json{{"hook", kHookPopoverClick}, {"control", control}});
}

std::optional<FakeSafariHost::Json> FakeSafariHost::popoverSelect(const std::string& control,
                                                                  std::int64_t index)
{
    return sendAndWait(Json{{"hook", kHookPopoverSelect}, {"control", control}, {"index", index}});
}

std::optional<FakeSafariHost::Json> FakeSafariHost::popoverState()
{
    return sendAndWait(Json{{"hook", kHookPopoverState}});
}

void FakeSafariHost::end()
{
    ::shutdown(m_socket.get(), SHUT_RDWR);
}

std::vector<FakeSafariHost::Json> FakeSafariHost::commands() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the reader may keep adding.
    return m_commands;
}

std::vector<FakeSafariHost::Json> FakeSafariHost::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool FakeSafariHost::waitForCommands(std::size_t count) const
{
    std::unique_lock lock(m_mutex);
    // Counts every command received so far, not only those since the last call.
    return m_changed.wait_for(lock, kWait, [&] { return m_commands.size() >= count; });
}

bool FakeSafariHost::waitForExtensionEnd() const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kWait, [&] { return m_extensionEnded; });
}

} // namespace qmtest
