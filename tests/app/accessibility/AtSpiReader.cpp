/*
 * Runs a screen reader on its own thread over the accessibility bus. The constructor starts run(),
 * which gets the bus address from the session bus, connects under its own name and registers for
 * object, window and focus events. A listening reader first blocks in listen(), where a Listener
 * turns focus, name and description changes into Heard records. Then, until m_stop is set, run()
 * walks every application from the desktop root through Session. Session keeps each node's child
 * count from the last walk and asks for children by that count. Results reach other threads
 * through atomics and m_mutex, and the destructor stops, quits and joins.
 */
#include "AtSpiReader.h"

#include "support/qt/QtTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qmtest {
namespace {

constexpr auto kRegistry = "org.a11y.atspi.Registry";
constexpr auto kAccessible = "org.a11y.atspi.Accessible";
// Every bus call blocks for up to 2000 ms.
constexpr int kCallMilliseconds = 2000;
// A walk goes no deeper than 40 levels and asks for no more than 300 children of one node, which
// bounds a walk of a very large tree.
constexpr int kMaxDepth = 40;
constexpr int kMaxChildren = 300;

// A node on the bus: its connection's name and its object path.
using Reference = std::pair<QString, QString>;

// Reads one struct of a bus name and an object path at the argument's current position and moves
// past it, which references() relies on to read the array item by item.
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

    // Blocks until the reply or the timeout; the reply may be an error, which each caller checks
    // or ignores.
    QDBusMessage call(const Reference& node, const char* interface, const char* method,
                      const QVariantList& arguments = {})
    {
        auto message = QDBusMessage::createMethodCall(
            node.first, node.second, QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, kCallMilliseconds);
    }

    std::string text(const Reference& node, const char* name)
    {
        return property(node, name).toString().toStdString();
    }

    // Uses Properties.Get on the Accessible interface; on an error or an empty reply it returns an
    // empty QVariant, so text() gives "" and toInt() gives 0.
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
        // seen stops a node from being read twice in one walk, and stop is checked at each node so
        // a stop ends the walk quickly.
        if (stop.load() || depth > kMaxDepth || !seen.insert(node).second) {
            return;
        }
        ++nodesRead;
        // The results are thrown away; the reads are made so that the program has to answer them
        // as it would for a real reader.
        static_cast<void>(property(node, "Name"));
        static_cast<void>(property(node, "Parent"));
        for (const char* method : {"GetRole", "GetState", "GetRelationSet", "GetIndexInParent"}) {
            static_cast<void>(call(node, kAccessible, method));
        }
        const int count = property(node, "ChildCount").toInt();
        const auto known = m_childCounts.find(node);
        // Asks by the count seen on the last walk: if it saw 5 children and there are now 3,
        // indexes 0 to 4 are asked, which is the lagging cache. A first visit uses the current
        // count, and both are capped at 300.
        const int asked =
            std::min(known == m_childCounts.end() ? count : known->second, kMaxChildren);
        // Kept for the next walk, whatever this walk asked.
        m_childCounts[node] = count;
        std::vector<Reference> children;
        for (int index = 0; index < asked; ++index) {
            const QDBusMessage reply =
                call(node, kAccessible, "GetChildAtIndex", {QVariant::fromValue(index)});
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const Reference child =
                    reference(reply.arguments().constFirst().value<QDBusArgument>());
                // An empty bus name or the null path means there is no child at that index, so it
                // is skipped.
                if (!child.first.isEmpty() &&
                    child.second != QLatin1String("/org/a11y/atspi/null")) {
                    children.push_back(child);
                }
            }
        }
        // Children are visited only after every index call on this node, depth first.
        for (const Reference& child : children) {
            visit(child, depth + 1, seen, stop, nodesRead);
        }
    }

private:
    QDBusConnection m_bus;
    // Kept for as long as the Session lives, so counts carry over from one walk to the next.
    std::map<Reference, int> m_childCounts;
};

// Takes the events a reader speaks of, on the reader's thread, and reads
// their node back as a reader does when it hears of it.
class Listener final : public QObject {
    Q_OBJECT

public:
    Listener(QDBusConnection bus, const std::atomic<bool>& stop,
             std::function<void(AtSpiReader::Heard)> hear)
        : m_session(bus)
        , m_stop(stop)
        , m_hear(std::move(hear))
    {
        // Empty service and path match signals from any sender.
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"),
                    QStringLiteral("Focus"), this, SLOT(focused(QDBusMessage)));
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                    QStringLiteral("PropertyChange"), this, SLOT(propertyChanged(QDBusMessage)));
    }

public slots:
    void focused(const QDBusMessage& message) { hear("focus", message, true, true); }

    void propertyChanged(const QDBusMessage& message)
    {
        // The first argument of PropertyChange is the name of the property that changed.
        const QString property =
            message.arguments().isEmpty() ? QString() : message.arguments().constFirst().toString();
        if (property == QLatin1String("accessible-name")) {
            // A name change reads back only the name, a description change only the description; a
            // focus event reads both.
            hear(property.toStdString(), message, true, false);
        } else if (property == QLatin1String("accessible-description")) {
            hear(property.toStdString(), message, false, true);
        }
    }

private:
    // Reads what the event is about: each read waits for the program, so a
    // reader that stops reads no more of the events still queued.
    void hear(std::string event, const QDBusMessage& message, bool name, bool description)
    {
        if (m_stop.load()) {
            return;
        }
        // The sender's bus name and the signal's path identify the node.
        const Reference node{message.service(), message.path()};
        m_hear({std::move(event), name ? m_session.text(node, "Name") : std::string(),
                description ? m_session.text(node, "Description") : std::string()});
    }

    Session m_session;
    const std::atomic<bool>& m_stop;
    std::function<void(AtSpiReader::Heard)> m_hear;
};

} // namespace

// m_thread is the last member declared, so run() starts only after every other member is set up.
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
        // m_loop is only set under the same mutex, so either the loop exists and gets the quit, or
        // listen() sees m_stop and never runs it.
        if (m_loop) {
            // Queued, so that the quit runs on the reader's thread, which owns the loop.
            QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    // Its last call waits for the event loop of this thread.
    waitUntil([this] { return m_ended.load(); }, std::chrono::seconds(30));
    m_thread.join();
}

std::string AtSpiReader::failure() const
{
    // m_failure is read only once m_ended is true, because it is written before then; while the
    // reader runs, this returns an empty string.
    return m_ended.load() ? m_failure : std::string();
}

std::vector<AtSpiReader::Heard> AtSpiReader::heard() const
{
    const std::lock_guard lock(m_mutex);
    // Returns a copy under the lock, since the reader's thread appends to it.
    return m_heard;
}

void AtSpiReader::hear(Heard heard)
{
    const std::lock_guard lock(m_mutex);
    m_heard.push_back(std::move(heard));
}

void AtSpiReader::run()
{
    // The accessibility bus is a separate bus, and its address comes from the session bus.
    const QDBusReply<QString> address =
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    // A named connection, so it can be dropped by name once the inner block has ended every
    // QDBusConnection that uses it.
    const QString name = QStringLiteral("qm-atspi-reader");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address.value(), name);
        // An invalid address or a failed connection records the failure and skips all work.
        if (!address.isValid() || !bus.isConnected()) {
            m_failure = "the accessibility bus cannot be reached";
        } else {
            Session session(bus);
            const Reference registry{QString::fromLatin1(kRegistry),
                                     QStringLiteral("/org/a11y/atspi/registry")};
            // The header says registering for these events is what makes Qt's bridge send them.
            for (const char* event : {"object:", "window:", "focus:"}) {
                session.call(registry, kRegistry, "RegisterEvent",
                             {QString::fromLatin1(event), QStringList(), QString()});
            }
            if (m_work == Work::listens) {
                listen(bus);
            } else {
                // A walking reader counts as listening as soon as its events are registered.
                m_listening = true;
            }
            const Reference desktop{QString::fromLatin1(kRegistry),
                                    QStringLiteral("/org/a11y/atspi/accessible/root")};
            // Each pass starts again from the desktop's children with a fresh seen set, while the
            // child counts are kept from pass to pass.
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
    // Set last, after m_failure and the disconnect, since failure() and the destructor rely on
    // that order.
    m_ended = true;
}

void AtSpiReader::listen(const QDBusConnection& bus)
{
    // Its listener and loop belong to this thread.
    QEventLoop loop;
    // Made on this thread, so its slots run in this loop.
    const Listener listener(bus, m_stop, [this](Heard heard) { hear(std::move(heard)); });
    bool stopped = false;
    {
        const std::lock_guard lock(m_mutex);
        // Reads stop under the destructor's mutex: a stop that came first makes it skip exec
        // instead of waiting for a quit that was never sent.
        stopped = m_stop.load();
        m_loop = stopped ? nullptr : &loop;
    }
    // Set before exec, so listening() turns true once the listener's connections are made.
    m_listening = true;
    if (!stopped) {
        loop.exec();
    }
    const std::lock_guard lock(m_mutex);
    // Cleared under the lock, so the destructor never queues a quit to a loop that is gone.
    m_loop = nullptr;
}

} // namespace qmtest

#include "AtSpiReader.moc"
