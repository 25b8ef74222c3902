#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QDBusConnection;
class QEventLoop;

namespace qmtest {

// A screen reader in a thread of the test's process that reads the program
// over the accessibility bus, as a reader's client library does: it listens
// for every kind of event (so that Qt's bridge sends them), walks each
// application's tree again and again, reads every node's name, role, states,
// relations and parent, and asks for a node's children by the indexes it saw
// the last time (its cache, which lags behind the program). Needs the session
// bus with the accessibility bus on it (the accessibility tests' main).
class AtSpiReader {
public:
    // A reader that only listens walks no tree: it hears what a reader
    // speaks of until it ends.
    enum class Work { walks, listens };

    // An event a reader speaks of, as it reached the reader: the focus moved
    // to the node ("focus": its name and description), or the node's name or
    // description changed ("accessible-name", "accessible-description": the
    // new one), each read back over the bus when the event came.
    struct Heard {
        std::string event;
        std::string name;
        std::string description;
    };

    explicit AtSpiReader(Work work = Work::walks);
    ~AtSpiReader();
    AtSpiReader(const AtSpiReader&) = delete;
    AtSpiReader& operator=(const AtSpiReader&) = delete;

    // Whether it reached the accessibility bus and registered its listeners.
    bool listening() const { return m_listening.load(); }
    // Whether it reached the accessibility bus and read a node.
    bool reading() const { return m_nodesRead.load() > 0; }
    std::size_t nodesRead() const { return m_nodesRead.load(); }
    // Why it could not read, when it could not.
    std::string failure() const;
    // What a listening reader heard, in order.
    std::vector<Heard> heard() const;

private:
    void run();
    // Hears the events until it stops (a listening reader).
    void listen(const QDBusConnection& bus);
    void hear(Heard heard);

    const Work m_work;
    mutable std::mutex m_mutex;
    QEventLoop* m_loop = nullptr; // a listening reader's, while it listens
    std::vector<Heard> m_heard;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_listening = false;
    std::atomic<bool> m_ended = false;
    std::atomic<std::size_t> m_nodesRead = 0;
    std::string m_failure; // written before m_ended is set
    std::thread m_thread;
};

} // namespace qmtest
