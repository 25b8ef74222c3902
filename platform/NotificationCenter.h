#pragma once

#include "platform/Observation.h"
#include "platform/PlistValue.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The identity of a notification's sender: an address compared, never read.
using NotificationSender = const void*;

// A notification's user info, read-only and shared: copies of a notification
// and a repost of its user info hold the one dictionary, however large.
class NotificationUserInfo {
public:
    NotificationUserInfo();
    NotificationUserInfo(PlistDictionary dictionary);
    NotificationUserInfo(std::initializer_list<PlistDictionary::Entry> entries);

    const PlistDictionary& dictionary() const { return *m_dictionary; }
    operator const PlistDictionary&() const { return *m_dictionary; }

    const PlistValue* find(std::string_view key) const { return m_dictionary->find(key); }
    bool contains(std::string_view key) const { return m_dictionary->contains(key); }
    std::size_t size() const { return m_dictionary->size(); }
    bool empty() const { return m_dictionary->empty(); }
    PlistDictionary::const_iterator begin() const { return m_dictionary->begin(); }
    PlistDictionary::const_iterator end() const { return m_dictionary->end(); }

private:
    std::shared_ptr<const PlistDictionary> m_dictionary;
};

struct Notification {
    std::string name;
    NotificationSender object = nullptr;
    NotificationUserInfo userInfo;
};

// The in-process notification centre. Notifications are delivered
// synchronously on the poster's thread to the observers registered for the
// name (and, when they asked for one, the sender), in registration order.
// Observers may be added and removed from any thread, also from inside a
// delivery.
class NotificationCenter {
    struct State;
    struct Observer;

public:
    using Handler = std::function<void(const Notification&)>;

    using Observation = platform::Observation;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // A sender of nullptr observes the name from every sender.
    [[nodiscard]] Observation addObserver(std::string name, NotificationSender sender,
                                          Handler handler);

    void post(std::string name, NotificationSender object = nullptr,
              NotificationUserInfo userInfo = {});
    void post(const Notification& notification);

private:
    std::shared_ptr<State> m_state;
};

NotificationCenter& defaultCenter();

} // namespace platform
