#pragma once

#include "platform/NotificationCenter.h"
#include "platform/PlistValue.h"

#include <string>
#include <string_view>
#include <utility>

namespace qm {

// Posts sync's notifications on a centre, always with the sync controller as
// object. Observers run on the poster's thread: never post under a lock.
class SyncPoster {
public:
    SyncPoster(platform::NotificationCenter& center, platform::NotificationSender sender)
        : m_center(center)
        , m_sender(sender)
    {
    }

    void operator()(std::string_view name, platform::PlistDictionary userInfo = {}) const
    {
        m_center.post(std::string(name), m_sender, std::move(userInfo));
    }

private:
    platform::NotificationCenter& m_center;
    platform::NotificationSender m_sender;
};

} // namespace qm
