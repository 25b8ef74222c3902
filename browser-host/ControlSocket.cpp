/*
 * Runs the control socket on the GLib loop. listen makes a Unix stream socket file readable only
 * by its owner, and each accepted connection from the same user becomes a Client. The Client has a
 * line splitter, a read source and an open flag. read splits the incoming bytes into lines, checks
 * that each is a JSON object with a string "command" and passes it to the handler. The handler's
 * reply holds only a weak pointer, so an answer for a dropped client is discarded. drop marks the
 * client closed and removes it, and onReadable then ends its source.
 */
#include "browser-host/ControlSocket.h"

#include "platform/Log.h"
#include "platform/SocketFolder.h"
#include "platform/io/WriteAll.h"
#include "platform/safari/LineStream.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {

using namespace platform::toolbar_protocol;

struct ControlSocket::Client {
    platform::FileDescriptor socket;
    unsigned source = 0;
    LineSplitter lines;
    bool open = true;

    void write(const Json& answer)
    {
        // Answers are small and the peer reads them; a peer that does not
        // read cannot hold the window for long: the send time-out drops it.
        const auto line = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        // After the first failed send the client counts as closed, and later answers are not
        // attempted.
        if (open && !platform::sendAll(socket.get(), line)) {
            open = false;
        }
    }
};

std::unique_ptr<ControlSocket> ControlSocket::listen(const std::filesystem::path& path,
                                                     Handler handler, std::string* why)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of exactly its size is refused.
    if (path.string().size() >= sizeof(address.sun_path)) {
        *why = "the path is too long for a socket";
        return nullptr;
    }
    std::strcpy(address.sun_path, path.c_str());
    platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        *why = std::strerror(errno);
        return nullptr;
    }
    const platform::SocketFolderHold folder(path.parent_path());
    if (!folder.ready()) {
        *why = "its folder is refused";
        return nullptr;
    }
    std::error_code ignored;
    // A leftover socket file would make bind fail; the removal's own error is ignored.
    std::filesystem::remove(path, ignored);
    // The umask makes bind create the file as 0600, so it is never open to others. chmod sets the
    // mode again after bind.
    const mode_t previous = umask(0177);
    const int bound = bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    umask(previous);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ControlSocket>(
        new ControlSocket(path, std::move(socket), std::move(handler)));
}

ControlSocket::ControlSocket(std::filesystem::path path, platform::FileDescriptor socket,
                             Handler handler)
    : m_path(std::move(path))
    , m_socket(std::move(socket))
    , m_handler(std::move(handler))
{
    // The accept source keeps firing until the destructor removes it.
    m_acceptSource = g_unix_fd_add(m_socket.get(), G_IO_IN, &onAcceptable, this);
}

ControlSocket::~ControlSocket()
{
    g_source_remove(m_acceptSource);
    for (auto& [fd, client] : m_clients) {
        // Marking each client closed stops any write still in progress through a shared pointer
        // held elsewhere.
        g_source_remove(client->source);
        client->open = false;
    }
    platform::removeSocket(m_path);
}

gboolean ControlSocket::onAcceptable(gint, GIOCondition, gpointer self)
{
    static_cast<ControlSocket*>(self)->accept();
    return G_SOURCE_CONTINUE;
}

void ControlSocket::accept()
{
    // A failed accept is ignored; the source stays and tries again on the next event.
    platform::FileDescriptor connection(accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
        return;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    // A failed lookup or another user's uid closes the connection as it goes out of scope, before
    // any line is read.
    if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != getuid()) {
        platform::generalLog().error("The browser refused a control connection of another user");
        return;
    }
    // Writes block for at most one second, so a peer that stops reading ends up closed.
    timeval sendTimeout{1, 0};
    setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
    auto client = std::make_shared<Client>();
    // The descriptor number is taken before the move, since it is the key in m_clients and the
    // source's argument.
    const int fd = connection.get();
    client->socket = std::move(connection);
    client->source =
        g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &onReadable, this);
    m_clients.emplace(fd, std::move(client));
}

gboolean ControlSocket::onReadable(gint fd, GIOCondition, gpointer self)
{
    auto* control = static_cast<ControlSocket*>(self);
    control->read(fd);
    // Once drop has erased the client, returning G_SOURCE_REMOVE ends its source.
    return control->m_clients.contains(fd) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void ControlSocket::read(int fd)
{
    // The local shared pointer keeps the Client alive through drop and through replies made during
    // the loop.
    const auto client = m_clients.at(fd);
    std::array<char, 65536> buffer;
    // Reads at most 64 KiB each time the source fires and never blocks. EINTR and EAGAIN just wait
    // for the next event.
    const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Zero bytes means the peer closed the connection, and any other error drops the client too.
    if (count <= 0) {
        drop(fd);
        return;
    }
    client->lines.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    // Each complete line is handled in turn, and a partial line stays buffered for the next read.
    while (auto line = client->lines.next()) {
        auto command = Json::parse(*line, nullptr, false);
        if (command.is_discarded() || !command.is_object() || !command.contains("command") ||
            !command["command"].is_string()) {
            client->write(Json{{"error", "malformed command"}});
            continue;
        }
        // Answers given later go through a weak pointer, so a client dropped meanwhile gets
        // nothing.
        const std::weak_ptr<Client> weak = client;
        m_handler(command, [weak](Json answer) {
            if (const auto target = weak.lock()) {
                target->write(answer);
            }
        });
    }
    // Once the splitter reports a line over its limit, the client gets one error and is dropped.
    if (client->lines.broken()) {
        client->write(Json{{"error", "command over the limit"}});
        drop(fd);
    }
}

void ControlSocket::drop(int fd)
{
    const auto client = m_clients.find(fd);
    if (client == m_clients.end()) {
        return;
    }
    client->second->open = false;
    m_clients.erase(client); // its source ends as onReadable returns
}

} // namespace qm
