#include "platform/DistributedNotificationCenter.h"

#include "platform/DeliveryGate.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Random.h"
#include "platform/SocketFolder.h"
#include "platform/ThrottledLogLine.h"
#include "platform/UnixDatagram.h"
#include "platform/UnixSocketAddress.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Set up before main, so it outlives the default centre's thread at exit.
const Logger notificationLog("notifications");

constexpr std::string_view kSocketPrefix = "dn-";
constexpr std::string_view kSocketSuffix = ".sock";

bool isObserverSocketName(std::string_view name)
{
    return name.size() > kSocketPrefix.size() + kSocketSuffix.size() &&
           name.starts_with(kSocketPrefix) && name.ends_with(kSocketSuffix);
}

// A real folder of this user that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path& directory)
{
    struct stat status {};
    const bool isPrivate = ::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                           status.st_uid == ::getuid() &&
                           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (!isPrivate) {
        notificationLog.error("DistributedNotificationCenter: folder not private: " +
                              directory.native());
    }
    return isPrivate;
}

std::filesystem::path newSocketPath(const std::filesystem::path& directory)
{
    char random[9];
    std::snprintf(random, sizeof random, "%08x", random32());
    return directory / (std::string(kSocketPrefix) + std::to_string(::getpid()) + "-" + random +
                        std::string(kSocketSuffix));
}

// Only socket files go: anything else of that name is not ours to remove.
void removeStaleSocket(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        removeSocket(path);
        notificationLog.debug("DistributedNotificationCenter: removed stale socket " +
                              path.native());
    }
}

} // namespace

struct DistributedNotificationCenter::Observer {
    Observer(std::string observedName, std::optional<std::string> observedObject,
             DispatchQueue& deliveryQueue, Handler observerHandler)
        : name(std::move(observedName))
        , object(std::move(observedObject))
        , queue(deliveryQueue)
        , handler(std::move(observerHandler))
    {
    }

    std::string name;
    std::optional<std::string> object;
    DispatchQueue& queue;
    Handler handler;
    DeliveryGate gate;

    bool matches(std::string_view postedName, std::string_view postedObject) const
    {
        return name == postedName && (!object || *object == postedObject);
    }
};

struct DistributedNotificationCenter::State {
    explicit State(std::filesystem::path folder)
        : directory(std::move(folder))
    {
        // Also sets the log up before this centre, so it outlives it at exit.
        notificationLog.debug("DistributedNotificationCenter: folder " + directory.native());
    }

    void add(std::shared_ptr<Observer> observer)
    {
        std::lock_guard lock(mutex);
        if (!receiver) {
            bindReceiver();
        }
        observers.push_back(std::move(observer));
    }

    // Under the lock.
    void bindReceiver()
    {
        // A long home's folder may have gone with another process's last socket.
        const SocketFolderHold hold(directory);
        if (!hold.ready() || !isPrivateFolder(directory)) {
            return;
        }
        // What observers that were killed left.
        removeSocketsOfEndedProcesses(directory, {kSocketPrefix});
        receiver = UnixDatagramReceiver::bind(
            newSocketPath(directory), kMaximumDistributedNotificationSize,
            [this](std::span<const std::uint8_t> datagram) { receive(datagram); });
    }

    // Gives back the receiver once the last observer is gone, for the caller
    // to stop outside the lock: its thread may be waiting for the lock.
    std::unique_ptr<UnixDatagramReceiver> remove(const std::shared_ptr<Observer>& observer)
    {
        std::lock_guard lock(mutex);
        std::erase(observers, observer);
        return observers.empty() ? std::move(receiver) : nullptr;
    }

    // Only a datagram that an observer wants gets its user info decoded.
    void receive(std::span<const std::uint8_t> datagram)
    {
        auto head = decodeDistributedNotificationHead(datagram);
        if (!head) {
            malformed.note();
            return;
        }
        std::vector<std::shared_ptr<Observer>> recipients;
        {
            std::lock_guard lock(mutex);
            for (const auto& observer : observers) {
                if (observer->matches(head->name, head->object)) {
                    recipients.push_back(observer);
                }
            }
        }
        if (recipients.empty()) {
            return;
        }
        auto userInfo = decodeUserInfo(head->userInfo);
        if (!userInfo) {
            notificationLog.error("DistributedNotificationCenter: dropped " + head->name +
                                  " with malformed user info");
            return;
        }
        const auto notification =
            std::make_shared<const DistributedNotification>(DistributedNotification{
                std::move(head->name), std::move(head->object), std::move(*userInfo)});
        for (const auto& observer : recipients) {
            observer->queue.async([observer, notification] {
                observer->gate.pass([&] { observer->handler(*notification); });
            });
        }
    }

    void post(const DistributedNotification& notification) const
    {
        const auto datagram = encodeDistributedNotification(notification);
        if (!datagram) {
            notificationLog.error("DistributedNotificationCenter: cannot post " +
                                  notification.name);
            return;
        }
        std::error_code error;
        // A long home's folder goes with its last socket: nobody observes.
        if (!std::filesystem::exists(std::filesystem::symlink_status(directory, error)) ||
            !isPrivateFolder(directory)) {
            return;
        }
        for (std::filesystem::directory_iterator entry(directory, error), end;
             !error && entry != end; entry.increment(error)) {
            const auto& path = entry->path();
            if (isObserverSocketName(path.filename().native())) {
                noteDelivery(path, sendUnixDatagram(path, *datagram, patienceWith(path)));
            }
        }
        if (error) {
            notificationLog.error("DistributedNotificationCenter: cannot list " +
                                  directory.native() + ": " + error.message());
        }
    }

    // A receiver that stayed busy gets no patience until it takes a datagram
    // again, so a stopped process holds each poster up once, not per post.
    std::chrono::milliseconds patienceWith(const std::filesystem::path& path) const
    {
        std::lock_guard lock(busyMutex);
        return busyReceivers.contains(path) ? std::chrono::milliseconds(0) : kReceiverPatience;
    }

    // A receiver that is gone is forgotten; one whose queue is full misses
    // the notification, logged when it falls behind, not for every post.
    void noteDelivery(const std::filesystem::path& path, DatagramDelivery delivery) const
    {
        if (delivery == DatagramDelivery::noReceiver) {
            removeStaleSocket(path);
        }
        std::lock_guard lock(busyMutex);
        if (delivery != DatagramDelivery::busy) {
            busyReceivers.erase(path);
        } else if (busyReceivers.insert(path).second) {
            notificationLog.error("DistributedNotificationCenter: receiver busy, dropping "
                                  "notifications for " +
                                  path.native());
        }
    }

    const std::filesystem::path directory;
    mutable std::mutex busyMutex;
    // Receivers whose queue was full at the last post to them.
    mutable std::set<std::filesystem::path> busyReceivers;
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    // Used on the receiving thread only.
    ThrottledLogLine malformed{notificationLog,
                               "DistributedNotificationCenter: dropped a malformed datagram"};
    // Last, so that it is stopped before the members its thread uses go.
    std::unique_ptr<UnixDatagramReceiver> receiver;
};

DistributedNotificationCenter::DistributedNotificationCenter(std::filesystem::path directory)
    : m_state(std::make_shared<State>(std::move(directory)))
{
}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    // The main queue is made first so that it outlives the centre's thread.
    mainQueue();
    static DistributedNotificationCenter center;
    return center;
}

void DistributedNotificationCenter::post(std::string name, std::string object,
                                         PlistDictionary userInfo)
{
    m_state->post(DistributedNotification{std::move(name), std::move(object), std::move(userInfo)});
}

DistributedNotificationCenter::Observation
DistributedNotificationCenter::addObserver(std::string name, std::optional<std::string> object,
                                           DispatchQueue& queue, Handler handler)
{
    auto observer =
        std::make_shared<Observer>(std::move(name), std::move(object), queue, std::move(handler));
    m_state->add(observer);
    return Observation([center = std::weak_ptr<State>(m_state), observer = std::move(observer)] {
        if (const auto state = center.lock()) {
            state->remove(observer);
        }
        observer->gate.close();
    });
}

DistributedNotificationCenter::Observation
DistributedNotificationCenter::addObserver(std::string name, std::optional<std::string> object,
                                           Handler handler)
{
    return addObserver(std::move(name), std::move(object), mainQueue(), std::move(handler));
}

} // namespace platform
