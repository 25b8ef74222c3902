#pragma once

#include "platform/FileDescriptor.h"
#include "platform/safari/ToolbarProtocol.h"

#include <filesystem>
#include <functional>
#include <glib-unix.h>
#include <glib.h>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qm {

// The window's control socket for tests and the browser's own commands: a
// stream socket (mode 0600) on the window's GLib loop that takes connections
// of the same user only (SO_PEERCRED) and reads one JSON object a line. Each
// command gets one answer line, perhaps later; a line that is not a JSON
// object with a string "command" is answered with an error at once.
class ControlSocket {
public:
    using Json = platform::toolbar_protocol::Json;
    using Reply = std::function<void(Json answer)>;
    using Handler = std::function<void(const Json& command, Reply reply)>;

    // None when the socket cannot be made (the reason in *why).
    static std::unique_ptr<ControlSocket> listen(const std::filesystem::path& path, Handler handler,
                                                 std::string* why);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    struct Client;

    ControlSocket(std::filesystem::path path, platform::FileDescriptor socket, Handler handler);
    void accept();
    void read(int fd);
    void drop(int fd);

    static gboolean onAcceptable(gint, GIOCondition, gpointer self);
    static gboolean onReadable(gint fd, GIOCondition, gpointer self);

    std::filesystem::path m_path;
    platform::FileDescriptor m_socket;
    Handler m_handler;
    unsigned m_acceptSource = 0;
    std::map<int, std::shared_ptr<Client>> m_clients;
};

} // namespace qm
