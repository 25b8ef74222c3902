#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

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
    // A reader that only listens walks no tree: it keeps its listeners
    // registered until it ends.
    enum class Work { walks, listens };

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

private:
    void run();

    const Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_listening = false;
    std::atomic<bool> m_ended = false;
    std::atomic<std::size_t> m_nodesRead = 0;
    std::string m_failure; // written before m_ended is set
    std::thread m_thread;
};

} // namespace qmtest
