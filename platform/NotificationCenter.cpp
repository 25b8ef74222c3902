/*
 * Keeps the observers of an in-process notification centre in a shared State and delivers posts to
 * them. addObserver registers an Observer and returns an Observation whose closure erases it and
 * closes its gate. post copies the matching observers under the lock, then calls each handler
 * through its gate with the lock released.
 */
#include "platform/NotificationCenter.h"

#include "platform/DeliveryGate.h"
#include "platform/NoDestructor.h"

#include <mutex>
#include <vector>

namespace platform {

struct NotificationCenter::Observer {
    std::string name;
    NotificationSender sender;
    Handler handler;
    DeliveryGate gate;

    bool matches(const Notification& notification) const
    {
        // A null sender matches every poster; names must be equal exactly.
        return name == notification.name && (!sender || sender == notification.object);
    }
};

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<State>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Observation
NotificationCenter::addObserver(std::string name, NotificationSender sender, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    // The closure holds the State only weakly, so an Observation that outlives its centre skips
    // the erase but still closes the gate; std::erase compares pointers, so only this registration
    // goes even when the same handler was added twice.
    return Observation([center = std::weak_ptr<State>(m_state), observer = std::move(observer)] {
        if (const auto state = center.lock()) {
            std::lock_guard lock(state->mutex);
            std::erase(state->observers, observer);
        }
        // A post that copied this observer before the erase still holds it and reaches it through
        // gate.pass, so the erase alone does not end its deliveries.
        observer->gate.close();
    });
}

NotificationUserInfo::NotificationUserInfo()
    : NotificationUserInfo(PlistDictionary())
{
}

// Every constructor allocates a dictionary, so dictionary() and the forwarding members always have
// one to read.
NotificationUserInfo::NotificationUserInfo(PlistDictionary dictionary)
    : m_dictionary(std::make_shared<const PlistDictionary>(std::move(dictionary)))
{
}

NotificationUserInfo::NotificationUserInfo(std::initializer_list<PlistDictionary::Entry> entries)
    : NotificationUserInfo(PlistDictionary(entries))
{
}

void NotificationCenter::post(std::string name, NotificationSender object,
                              NotificationUserInfo userInfo)
{
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    // Handlers run without the centre's lock, so they may post, add and remove.
    std::vector<std::shared_ptr<Observer>> recipients;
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
