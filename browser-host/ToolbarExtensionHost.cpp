/*
 * Runs one toolbar extension as a child process and exchanges line-based JSON frames with it over
 * a socket watched by GLib sources. ensureRunning starts the process lazily and queues hello
 * first. send queues encoded lines, and flush writes them without blocking, adding a write source
 * only while the socket is full. readAvailable splits incoming bytes into lines, checks each one
 * as a frame and routes it to answerRequest, runCommand or a pending hook's reply. stop tears all
 * of this down; m_starts and m_alive let later callbacks notice that the process changed or that
 * the host is gone.
 */
#include "browser-host/ToolbarExtensionHost.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/System.h"

#include <array>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace qm {

namespace {

using namespace platform::toolbar_protocol;

// An extension that stops reading cannot make the window hold more than this for it.
constexpr std::size_t kMaxOutgoingBytes = std::size_t{64} << 20;

const platform::Logger& hostLog()
{
    // A function-local static is built on first use and shared by every host.
    static const platform::Logger log("browser");
    return log;
}

Json helloFrame()
{
    // This is the first frame on every new connection, giving the services level and the
    // capabilities this host supports.
    return Json{{"type", kTypeHello},
                {"servicesVersion", platform::safariServicesLevel()},
                {"toolbarItemTakesImage", true},
                {"popoverDismissable", true}};
}

std::optional<std::string> optionalText(const Json& value)
{
    // Any non-string value, including null, gives none, which the item treats as no image or no
    // badge.
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

} // namespace

ToolbarExtensionHost::ToolbarExtensionHost(KnownExtension extension, std::int64_t itemId,
                                           ToolbarWindow& window, ToolbarItemView& item,
                                           std::chrono::milliseconds answerTimeout)
    : m_extension(std::move(extension))
    , m_itemId(itemId)
    , m_window(window)
    , m_item(item)
    , m_answerTimeout(answerTimeout)
{
}

ToolbarExtensionHost::~ToolbarExtensionHost()
{
    // Resetting m_alive first makes stop() skip the pending replies, whose callbacks may use this
    // host. It also makes later reload answers drop out.
    m_alive.reset();
    stop(nullptr);
}

std::optional<pid_t> ToolbarExtensionHost::pid() const
{
    return m_process ? std::optional(m_process->pid()) : std::nullopt;
}

bool ToolbarExtensionHost::ensureRunning()
{
    if (m_process) {
        return true;
    }
    std::string why;
    auto process = ExtensionProcess::start(
        platform::Bundle::helperExecutable(m_extension.executableName), &why);
    if (!process) {
        hostLog().error("The toolbar extension " + m_extension.identifier +
                        " cannot be started: " + why);
        return false;
    }
    m_process.emplace(std::move(*process));
    // restarts() is one less than this count. readAvailable and reload callbacks compare it to
    // detect that a different process now runs.
    ++m_starts;
    // A fresh splitter drops any partial line left over from the previous process.
    m_lines = LineSplitter();
    // Watching HUP and ERR as well as IN makes an ended connection still wake readAvailable, where
    // recv then returns 0 or fails.
    m_readSource = g_unix_fd_add(m_process->socket(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 &onReadable, this);
    send(helloFrame());
    return true;
}

void ToolbarExtensionHost::stop(const char* reason)
{
    if (reason) {
        hostLog().error("The toolbar extension " + m_extension.identifier + " " + reason);
    }
    // Both sources are removed before the process goes, so no callback fires for a closed socket.
    for (auto* source : {&m_readSource, &m_writeSource}) {
        if (*source) {
            g_source_remove(*source);
            *source = 0;
        }
    }
    m_process.reset();
    m_outgoing.clear();
    m_popoverShown = false;
    // The map is moved out before the replies run, so a reply that sends a new hook adds to an
    // empty map instead of the one being iterated.
    auto pending = std::move(m_pendingHooks);
    m_pendingHooks.clear();
    for (auto& [id, hook] : pending) {
        // Removing the timeout source runs its destroy notify, which frees the Timeout record.
        g_source_remove(hook.timeoutSource);
        if (m_alive) {
            // Each pending caller gets none, so validate, for example, falls back to enabled with
            // no badge.
            hook.reply(std::nullopt);
        }
    }
}

void ToolbarExtensionHost::send(const Json& frame)
{
    if (!m_process) {
        return;
    }
    const auto line = encodeFrame(frame);
    // Only this frame is dropped; the connection stays open.
    if (!line) {
        hostLog().error("A frame for the toolbar extension is over the limit and is not sent");
        return;
    }
    // With 63 MiB queued, a 2 MiB line would pass the 64 MiB bound, so the extension is stopped
    // instead of buffering more.
    if (m_outgoing.size() + line->size() > kMaxOutgoingBytes) {
        stop("does not read what the window sends; it is stopped");
        return;
    }
    m_outgoing += *line;
    flush();
}

void ToolbarExtensionHost::flush()
{
    while (m_process && !m_outgoing.empty()) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE. After a
        // partial write, the sent prefix is erased and the loop continues.
        const ssize_t written =
            ::send(m_process->socket(), m_outgoing.data(), m_outgoing.size(), MSG_NOSIGNAL);
        if (written > 0) {
            m_outgoing.erase(0, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // The socket is full, so writing resumes when it becomes writable. At most one write
        // source exists at a time.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_writeSource) {
                m_writeSource = g_unix_fd_add(m_process->socket(), G_IO_OUT, &onWritable, this);
            }
            return;
        }
        // Any other error, or zero bytes written, is treated as a closed connection.
        stop("closed its connection");
        return;
    }
    // The queue is empty or the process is gone, so writability no longer matters.
    if (m_writeSource) {
        g_source_remove(m_writeSource);
        m_writeSource = 0;
    }
}

gboolean ToolbarExtensionHost::onWritable(gint, GIOCondition, gpointer self)
{
    auto* host = static_cast<ToolbarExtensionHost*>(self);
    // The id is cleared because returning G_SOURCE_REMOVE drops this source. flush may then add a
    // new source if the socket fills again.
    host->m_writeSource = 0;
    host->flush();
    return G_SOURCE_REMOVE;
}

gboolean ToolbarExtensionHost::onReadable(gint, GIOCondition, gpointer self)
{
    auto* host = static_cast<ToolbarExtensionHost*>(self);
    host->readAvailable();
    // readAvailable() removes the source itself when the connection ends.
    return host->m_readSource ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void ToolbarExtensionHost::readAvailable()
{
    std::array<char, 65536> buffer;
    // Each wakeup reads at most 64 KiB. The fd watch fires again while unread data remains.
    const ssize_t count = ::recv(m_process->socket(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    if (count <= 0) {
        // The callback's return value removes the source, so stop() must not remove it a second
        // time.
        m_readSource = 0; // removed by returning G_SOURCE_REMOVE
        stop("ended");
        return;
    }
    m_lines.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    // Handling a frame can stop the extension, or stop and restart it through a hook such as
    // popoverClosed. The start count shows when the remaining lines belong to a process that no
    // longer exists.
    const int generation = m_starts;
    while (auto line = m_lines.next()) {
        std::string why;
        if (const auto frame = checkFrame(*line, Sender::extension, &why)) {
            receive(*frame);
        } else {
            hostLog().error("Dropped a frame from the toolbar extension: " + why);
        }
        if (generation != m_starts || !m_process) {
            return; // the frame stopped (or restarted) the extension
        }
    }
    // A line over the limit leaves the splitter broken, and the connection ends here instead of
    // waiting for more data.
    if (m_lines.broken()) {
        m_readSource = 0;
        stop("sent a frame over the limit; its connection ends");
    }
}

void ToolbarExtensionHost::receive(const Json& frame)
{
    const auto& type = frame["type"];
    if (type == kTypeRequest) {
        answerRequest(frame);
    } else if (type == kTypeCommand) {
        runCommand(frame);
    } else if (const auto pending = m_pendingHooks.find(frame["id"].get<std::int64_t>());
               pending != m_pendingHooks.end()) {
        auto hook = std::move(pending->second);
        m_pendingHooks.erase(pending);
        // The timeout is removed before the reply, so hookTimedOut cannot answer the same hook a
        // second time.
        g_source_remove(hook.timeoutSource);
        hook.reply(frame["value"]);
    }
}

void ToolbarExtensionHost::answerRequest(const Json& request)
{
    // Requests are answered against the window's current ids, and a window, tab or page that does
    // not match gives null. With ids window 1, tab 2 and page 3, an active-tab request for window
    // 1 gets 2, and one for window 7 gets null.
    const auto ids = m_window.ids();
    const auto& kind = request["request"];
    // The id is copied because the reload callback keeps it after the request frame is gone.
    const auto id = request["id"];
    auto idIf = [](bool matches, std::int64_t value) { return matches ? Json(value) : Json(); };
    Json value;
    if (kind == kRequestActiveWindow) {
        value = ids.window;
    } else if (kind == kRequestActiveTab) {
        value = idIf(request["window"] == ids.window, ids.tab);
    } else if (kind == kRequestActivePage) {
        value = idIf(request["tab"] == ids.tab, ids.page);
    } else if (kind == kRequestToolbarItem) {
        value = idIf(request["window"] == ids.window, m_itemId);
    } else if (kind == kRequestContainingTab) {
        value = idIf(request["page"] == ids.page, ids.tab);
    } else if (kind == kRequestPageProperties) {
        value = request["page"] == ids.page ? m_window.pageProperties() : Json();
    } else {
        // Any other request kind is taken as a content-blocker reload, answered when the window
        // finishes. Checking alive, the generation and m_process drops the reply if the host is
        // gone or a new process runs, so an old id never reaches a new extension.
        const std::weak_ptr<int> alive = m_alive;
        const int generation = m_starts;
        m_window.reloadContentBlocker(
            request["identifier"].get<std::string>(), [this, alive, generation, id](Json error) {
                if (!alive.expired() && generation == m_starts && m_process) {
                    send(Json{{"type", kTypeReply}, {"id", id}, {"value", std::move(error)}});
                }
            });
        return;
    }
    send(Json{{"type", kTypeReply}, {"id", id}, {"value", std::move(value)}});
}

void ToolbarExtensionHost::runCommand(const Json& command)
{
    const auto ids = m_window.ids();
    const auto& kind = command["command"];
    if (kind == kCommandSetImage || kind == kCommandSetBadge) {
        // Image and badge commands for another item's id are ignored.
        if (command["item"] != m_itemId) {
            return;
        }
        if (kind == kCommandSetImage) {
            m_item.setImage(optionalText(command["image"]));
        } else {
            m_item.setBadge(optionalText(command["badge"]));
        }
    } else if (kind == kCommandDispatchMessage) {
        if (command["page"] == ids.page) {
            m_window.dispatchMessageToPage(command["name"].get<std::string>(), command["userInfo"]);
        }
    } else if (kind == kCommandReloadPage) {
        if (command["page"] == ids.page) {
            m_window.reloadPage();
        }
    } else if (kind == kCommandToolbarItemsNeedUpdate) {
        m_window.toolbarItemsNeedUpdate();
    } else {
        // Every other command kind closes the popover.
        popoverClosed(); // dismissed by the extension, or closed by the user
    }
}

void ToolbarExtensionHost::popoverClosed()
{
    // The guard makes closing idempotent: a second close sends no hook and no validation.
    if (!m_popoverShown) {
        return;
    }
    m_popoverShown = false;
    sendHook(kHookPopoverDidClose, Json{{"window", m_window.ids().window}});
    // Closing the popover revalidates the item, which refreshes its enabled state and badge.
    validate();
}

void ToolbarExtensionHost::sendHook(std::string_view hook, Json fields)
{
    // If the extension cannot start, the hook is dropped after the error has been logged.
    if (!ensureRunning()) {
        return;
    }
    fields["type"] = kTypeHook;
    fields["hook"] = hook;
    send(fields);
}

void ToolbarExtensionHost::sendHookWithReply(std::string_view hook, Json fields, HookReply reply)
{
    if (!ensureRunning()) {
        // The caller is answered with none here. Otherwise the answer comes later, from the
        // extension's reply, the timeout or stop.
        reply(std::nullopt);
        return;
    }
    // Ids start at 1 and only increase, so a late answer to a timed-out hook finds no entry.
    const auto id = m_nextHookId++;
    struct Timeout {
        ToolbarExtensionHost* host;
        std::int64_t id;
    };
    // The heap record carries the host and id into the C callback. Its destroy notify frees the
    // record whether the timeout fires or the source is removed.
    const auto timeoutSource = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(m_answerTimeout.count()),
        [](gpointer data) {
            const auto* timeout = static_cast<Timeout*>(data);
            timeout->host->hookTimedOut(timeout->id);
            return G_SOURCE_REMOVE;
        },
        new Timeout{this, id}, [](gpointer data) { delete static_cast<Timeout*>(data); });
    // The entry is added before sending because send can call stop(), which must find it to answer
    // with none.
    m_pendingHooks.emplace(id, PendingHook{std::move(reply), timeoutSource});
    fields["id"] = id;
    sendHook(hook, std::move(fields));
}

void ToolbarExtensionHost::hookTimedOut(std::int64_t id)
{
    const auto pending = m_pendingHooks.find(id);
    if (pending == m_pendingHooks.end()) {
        return;
    }
    auto hook = std::move(pending->second);
    m_pendingHooks.erase(pending);
    hostLog().error("The toolbar extension " + m_extension.identifier + " did not answer in time");
    hook.reply(std::nullopt);
}

void ToolbarExtensionHost::validate()
{
    // An answer of {"enabled": false, "badge": "3"} disables the button and shows 3. An answer of
    // {"badge": "3"} lacks a boolean enabled field, so it gives enabled with no badge.
    sendHookWithReply(kHookValidate, Json{{"window", m_window.ids().window}},
                      [this](std::optional<Json> value) {
                          // No answer, or not one of the protocol: enabled, no badge.
                          bool enabled = true;
                          std::optional<std::string> badge;
                          if (value && value->is_object()) {
                              const auto flag = value->find("enabled");
                              if (flag != value->end() && flag->is_boolean()) {
                                  enabled = flag->get<bool>();
                                  badge = optionalText(value->value("badge", Json()));
                              }
                          }
                          m_item.setEnabled(enabled);
                          m_item.setBadge(badge);
                      });
}

void ToolbarExtensionHost::click(const PopoverAnchor& anchor)
{
    // A click while the popover is shown closes it instead of showing it again.
    if (m_popoverShown) {
        popoverClosed();
        return;
    }
    if (!ensureRunning()) {
        return;
    }
    // The popover is marked shown before the hook is sent. If sending stops the extension, stop()
    // clears the mark again.
    m_popoverShown = true;
    sendHook(kHookPopoverWillShow, Json{{"window", m_window.ids().window},
                                        {"rect", jsonFromRectangle(anchor.button)},
                                        {"windowRect", jsonFromRectangle(anchor.window)}});
}

void ToolbarExtensionHost::pageMessage(const std::string& name, const Json& userInfo)
{
    sendHook(kHookMessage,
             Json{{"page", m_window.ids().page}, {"name", name}, {"userInfo", userInfo}});
}

void ToolbarExtensionHost::blocked(const std::string& contentBlocker,
                                   const std::vector<std::string>& urls)
{
    sendHook(
        kHookBlocked,
        Json{{"page", m_window.ids().page}, {"contentBlocker", contentBlocker}, {"urls", urls}});
}

void ToolbarExtensionHost::willNavigate(const std::optional<std::string>& url)
{
    // A missing URL is sent as null, not as an empty string.
    sendHook(kHookWillNavigate,
             Json{{"page", m_window.ids().page}, {"url", url ? Json(*url) : Json()}});
}

void ToolbarExtensionHost::popoverTestHook(std::string_view hook, Json fields, HookReply reply)
{
    // Test hooks share validate's reply path, including the timeout and the none answer from stop.
    sendHookWithReply(hook, std::move(fields), std::move(reply));
}

} // namespace qm
