// The test service of the connection tests: see XpcTestProtocol.h.

#include "XpcTestProtocol.h"
#include "platform/xpc/FrameSocket.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/Message.h"
#include "platform/xpc/ServiceLaunch.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

using platform::xpc::Object;
using platform::xpc::Reply;
using platform::xpc::Value;

// Bytes written straight onto the connection, past the reply machinery.
void writeRaw(std::span<const std::uint8_t> bytes)
{
    (void)::write(platform::xpc::kServiceConnectionDescriptor, bytes.data(), bytes.size());
}

// The descriptors open now; the listing's own is closed by the time they are checked.
Value ownDescriptors()
{
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        listed.push_back(entry.path().filename().string());
    }
    Value::Array open;
    for (const auto& name : listed) {
        // Entries under /proc/self/fd are always descriptor numbers, so stoi succeeds.
        // fcntl(F_GETFD) returns -1 for one no longer open, such as the iterator's own, and that
        // entry is left out.
        if (::fcntl(std::stoi(name), F_GETFD) != -1) {
            open.emplace_back(name);
        }
    }
    return Value(std::move(open));
}

// Answers each selector of testInterface on the connection it is exported on. Selectors not
// matched by name go to replyWithFault, and some of those write bytes past Reply.
class TestService final : public platform::xpc::ExportedObject {
public:
    void handleRequest(std::string_view selector, std::vector<Value> arguments,
                       Reply& reply) override
    {
        // The pid lets a test tell which service process answered a request.
        const Value pid(static_cast<std::int64_t>(::getpid()));
        if (selector == "echo") {
            (void)reply.send(std::move(arguments));
        } else if (selector == "records") {
            Value::Array records;
            // One record per index from 0 to n-1. For example, n = 3 gives counts 0, 1 and 2, each
            // named "r" with when 0.5.
            for (std::int64_t index = 0; index < *arguments[0].get<std::int64_t>(); ++index) {
                records.emplace_back(Object::archived(qmtest::TestRecord{"r", index, 0.5}));
            }
            (void)reply.send({Value(std::move(records))});
        } else if (selector == "readFile") {
            readFile(arguments[0], reply);
        } else if (selector == "describe") {
            (void)reply.send({pid, ownDescriptors()});
        } else if (selector == "replyAndEnd") {
            (void)reply.send({pid});
            ::_exit(0);
        } else if (selector == "endWithoutReply") {
            ::_exit(0);
        } else if (selector == "crash") {
            ::kill(::getpid(), SIGKILL);
        } else if (selector == "hang") {
            ::pause();
        } else {
            replyWithFault(selector, reply);
        }
    }

private:
    // A nil argument, or one that is no file handle, is answered (-1, nil). Otherwise at most 4
    // bytes are read from the descriptor's current offset, so a test sees the offset the caller
    // left. For example, a 10-byte file at offset 8 gives (2, its last two bytes).
    static void readFile(const Value& handle, Reply& reply)
    {
        const auto* file = handle.get<platform::xpc::FileHandle>();
        if (!file) {
            (void)reply.send({Value(-1), Value()});
            return;
        }
        char text[4] = {};
        // read returns -1 on failure. The text length is clamped to 0 then, so the reply pairs -1
        // with an empty string.
        const auto count = ::read(file->descriptor(), text, sizeof text);
        (void)reply.send(
            {Value(static_cast<std::int64_t>(count)),
             Value(std::string(text, count > 0 ? static_cast<std::size_t>(count) : 0))});
    }

    // Sends replies the client has to reject. These are a class the reply type does not allow, a
    // record whose count is text, a value of the wrong kind, bytes that form no message, a length
    // past the limit, and a second reply to one request. A selector matching none of these gets no
    // reply.
    static void replyWithFault(std::string_view selector, Reply& reply)
    {
        const Value pid(static_cast<std::int64_t>(::getpid()));
        if (selector == "replyDisallowedClass") {
            (void)reply.send({Value(Object::archived(qmtest::TestRecord{"intruder", 1, 0}))});
        } else if (selector == "replyUnreadableRecord") {
            (void)reply.send(
                {Value(Object::fromFields(std::string(qmtest::TestRecord::kArchiveClassName),
                                          platform::PlistDictionary{{"count", "not a number"}}))});
        } else if (selector == "replyWrongKind") {
            (void)reply.send({Value("not a pid")});
        } else if (selector == "replyGarbage") {
            // The four-byte big-endian length 3, then three bytes that do not form a message.
            writeRaw(std::vector<std::uint8_t>{0, 0, 0, 3, 0xff, 0xfe, 0xfd});
        } else if (selector == "replyOversized") {
            // Only the length prefix is written, one more than kMaxMessageSize, so the client must
            // refuse it from the prefix alone.
            const auto size = platform::xpc::kMaxMessageSize + 1;
            writeRaw(std::vector<std::uint8_t>{
                static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
        } else if (selector == "replyTwice") {
            (void)reply.send({pid});
            // The second reply reuses the request's identifier. It is framed by hand with the same
            // four-byte big-endian length prefix and written past the Reply object that has
            // already sent.
            const auto again = platform::xpc::encodeMessage(
                {platform::xpc::Message::Kind::reply, reply.identifier(), {}, {pid}});
            const auto bytes = again->bytes();
            const auto size = bytes.size();
            std::vector<std::uint8_t> frame = {
                static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
            frame.insert(frame.end(), bytes.begin(), bytes.end());
            writeRaw(frame);
        }
    }
};

// Accepts every connection, giving each the test interface and its own TestService.
class Delegate final : public platform::xpc::ListenerDelegate {
public:
    bool shouldAcceptNewConnection(platform::xpc::ServiceConnection& connection) override
    {
        connection.setExportedInterface(qmtest::testInterface());
        connection.setExportedObject(std::make_shared<TestService>());
        return true;
    }
};

} // namespace

int main()
{
    auto& listener = platform::xpc::Listener::serviceListener();
    listener.setDelegate(std::make_shared<Delegate>());
    listener.resume();
}
