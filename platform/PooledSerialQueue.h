#pragma once

#include "platform/DispatchQueue.h"

#include <memory>
#include <string>

namespace platform {

// A labelled serial queue without a thread of its own: its tasks run one at a
// time, in the order queued, on the global queue's threads. The tasks queued
// keep what they need of the queue alive, so the queue object may be destroyed
// on any thread, also from one of its own tasks; tasks already queued still
// run. Work waiting in after() for it is cancelled when it goes.
class PooledSerialQueue final : public DispatchQueue {
public:
    explicit PooledSerialQueue(std::string label);
    ~PooledSerialQueue() override;
    PooledSerialQueue(const PooledSerialQueue&) = delete;
    PooledSerialQueue& operator=(const PooledSerialQueue&) = delete;

    void async(DispatchTask task) override;
    const std::string& label() const override;
    // Whether the calling thread is running one of this queue's tasks.
    bool isCurrent() const;

private:
    struct State;
    static void schedule(std::shared_ptr<State> state);
    static void runNext(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace platform
