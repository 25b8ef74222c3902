#include "AtSpiReader.h"

#include "support/qt/QtTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QString>
#include <chrono>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qmtest {
namespace {

constexpr auto kRegistry = "org.a11y.atspi.Registry";
constexpr auto kAccessible = "org.a11y.atspi.Accessible";
constexpr int kCallMilliseconds = 2000;
constexpr int kMaxDepth = 40;
constexpr int kMaxChildren = 300;

// A node on the bus: its connection's name and its object path.
using Reference = std::pair<QString, QString>;

Reference reference(const QDBusArgument& argument)
{
    Reference found;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> found.first >> path;
    argument.endStructure();
    found.second = path.path();
    return found;
}

std::vector<Reference> references(const QDBusArgument& argument)
{
    std::vector<Reference> found;
    argument.beginArray();
    while (!argument.atEnd()) {
        found.push_back(reference(argument));
    }
    argument.endArray();
    return found;
}

class Session {
public:
    explicit Session(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QDBusMessage call(const Reference& node, const char* interface, const char* method,
                      const QVariantList& arguments = {})
    {
        auto message = QDBusMessage::createMethodCall(
            node.first, node.second, QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, kCallMilliseconds);
    }

    QVariant property(const Reference& node, const char* name)
    {
        const QDBusMessage reply =
            call(node, "org.freedesktop.DBus.Properties", "Get",
                 {QString::fromLatin1(kAccessible), QString::fromLatin1(name)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    // Reads the node as a reader does when it reaches it, then its children
    // by the indexes it knew.
    void visit(const Reference& node, int depth, std::set<Reference>& seen,
               const std::atomic<bool>& stop, std::atomic<std::size_t>& nodesRead)
    {
        if (stop.load() || depth > kMaxDepth || !seen.insert(node).second) {
            return;
        }
        ++nodesRead;
        static_cast<void>(property(node, "Name"));
        static_cast<void>(property(node, "Parent"));
        for (const char* method : {"GetRole", "GetState", "GetRelationSet", "GetIndexInParent"}) {
            static_cast<void>(call(node, kAccessible, method));
        }
        const int count = property(node, "ChildCount").toInt();
        const auto known = m_childCounts.find(node);
        const int asked =
            std::min(known == m_childCounts.end() ? count : known->second, kMaxChildren);
        m_childCounts[node] = count;
        std::vector<Reference> children;
        for (int index = 0; index < asked; ++index) {
            const QDBusMessage reply =
                call(node, kAccessible, "GetChildAtIndex", {QVariant::fromValue(index)});
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const Reference child =
                    reference(reply.arguments().constFirst().value<QDBusArgument>());
                if (!child.first.isEmpty() &&
                    child.second != QLatin1String("/org/a11y/atspi/null")) {
                    children.push_back(child);
                }
            }
        }
        for (const Reference& child : children) {
            visit(child, depth + 1, seen, stop, nodesRead);
        }
    }

private:
    QDBusConnection m_bus;
    std::map<Reference, int> m_childCounts;
};

} // namespace

AtSpiReader::AtSpiReader(Work work)
    : m_work(work)
    , m_thread([this] { run(); })
{
}

AtSpiReader::~AtSpiReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    // Its last call waits for the event loop of this thread.
    waitUntil([this] { return m_ended.load(); }, std::chrono::seconds(30));
    m_thread.join();
}

std::string AtSpiReader::failure() const
{
    return m_ended.load() ? m_failure : std::string();
}

void AtSpiReader::run()
{
    const QDBusReply<QString> address =
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    const QString name = QStringLiteral("qm-atspi-reader");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address.value(), name);
        if (!address.isValid() || !bus.isConnected()) {
            m_failure = "the accessibility bus cannot be reached";
        } else {
            Session session(bus);
            const Reference registry{QString::fromLatin1(kRegistry),
                                     QStringLiteral("/org/a11y/atspi/registry")};
            for (const char* event : {"object:", "window:", "focus:"}) {
                session.call(registry, kRegistry, "RegisterEvent",
                             {QString::fromLatin1(event), QStringList(), QString()});
            }
            m_listening = true;
            if (m_work == Work::listens) {
                std::unique_lock lock(m_mutex);
                m_stopped.wait(lock, [this] { return m_stop.load(); });
            }
            const Reference desktop{QString::fromLatin1(kRegistry),
                                    QStringLiteral("/org/a11y/atspi/accessible/root")};
            while (!m_stop.load()) {
                const QDBusMessage reply = session.call(desktop, kAccessible, "GetChildren");
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    m_failure = "the desktop cannot be read";
                    break;
                }
                std::set<Reference> seen;
                for (const Reference& application :
                     references(reply.arguments().constFirst().value<QDBusArgument>())) {
                    session.visit(application, 0, seen, m_stop, m_nodesRead);
                }
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    m_ended = true;
}

} // namespace qmtest
