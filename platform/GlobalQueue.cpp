#include "platform/GlobalQueue.h"

#include "platform/NoDestructor.h"
#include "platform/TaskThreads.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

class GlobalPool final : public DispatchQueue {
public:
    void async(DispatchTask task) override { m_threads.post(std::move(task)); }
    const std::string& label() const override { return m_label; }

private:
    std::string m_label = "com.kestrelmoor.osx.Quillmere.global";
    TaskThreads m_threads{std::max(4u, std::thread::hardware_concurrency())};
};

} // namespace

// Never destroyed, like the platform's: work still queued when the process
// exits is dropped, and timers and answers on threads of their own may still
// reach the pool meanwhile.
DispatchQueue& globalQueue(QualityOfService)
{
    static NoDestructor<GlobalPool> pool;
    return pool.get();
}

} // namespace platform
