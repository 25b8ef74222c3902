#include "platform/NotificationCenter.h"

#include "platform/DeliveryGate.h"
#include "platform/NoDestructor.h"

#include <mutex>
#include <vector>

namespace platform {

struct NotificationCenter::Observation::Observer {
    std::string name;
    NotificationSender sender;
    Handler handler;
    DeliveryGate gate;

    bool matches(const Notification& notification) const
    {
        return name == notification.name && (!sender || sender == notification.object);
    }
};

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observation::Observer>> observers;
};

NotificationCenter::Observation::Observation(std::weak_ptr<State> center,
                                             std::shared_ptr<Observer> observer)
    : m_center(std::move(center))
    , m_observer(std::move(observer))
{
}

NotificationCenter::Observation&
NotificationCenter::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::move(other.m_center);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

NotificationCenter::Observation::~Observation()
{
    reset();
}

void NotificationCenter::Observation::reset()
{
    if (!m_observer) {
        return;
    }
    if (const auto center = m_center.lock()) {
        std::lock_guard lock(center->mutex);
        std::erase(center->observers, m_observer);
    }
    m_observer->gate.close();
    m_observer.reset();
    m_center.reset();
}

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Observation
NotificationCenter::addObserver(std::string name, NotificationSender sender, Handler handler)
{
    auto observer = std::make_shared<Observation::Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    return Observation(m_state, std::move(observer));
}

void NotificationCenter::post(std::string name, NotificationSender object, PlistDictionary userInfo)
{
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    // Handlers run without the centre's lock, so they may post, add and remove.
    std::vector<std::shared_ptr<Observation::Observer>> recipients;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& observer : m_state->observers) {
            if (observer->matches(notification)) {
                recipients.push_back(observer);
            }
        }
    }
    for (const auto& observer : recipients) {
        observer->gate.pass([&] { observer->handler(notification); });
    }
}

NotificationCenter& defaultCenter()
{
    static NoDestructor<NotificationCenter> center;
    return center.get();
}

} // namespace platform
