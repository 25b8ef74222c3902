#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

// The reachability of the general internet connection as the application
// delegate reads it. Main thread only.
class NetworkReachability : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t kNotReachable = 0;
    static constexpr std::int64_t kReachable = 1;
    // Neither: the monitor cannot tell.
    static constexpr std::int64_t kUnknown = -1;

    ~NetworkReachability() override;

    virtual std::int64_t currentReachabilityStatus() const = 0;

signals:
    void reachabilityChanged();

protected:
    explicit NetworkReachability(QObject* parent = nullptr);
};

// Online reaches the internet; disconnected, a local network or a site do not;
// unknown tells nothing.
std::int64_t reachabilityStatus(QNetworkInformation::Reachability reachability);

// Loads a network information backend: the platform's default (the network
// manager's on Linux), else Qt's "glib" one, GLib's network monitor, which
// needs no network manager. Whether one of them loaded.
bool loadNetworkInformationBackend(const std::function<bool()>& loadDefaultBackend,
                                   const std::function<bool(QStringView)>& loadBackendByName);

// Qt's network information from the backend loadNetworkInformationBackend
// chooses. Without one the connection counts as reachable.
class QtNetworkReachability final : public NetworkReachability {
    Q_OBJECT

public:
    // The information of the loaded backend, or none.
    explicit QtNetworkReachability(QNetworkInformation* information, QObject* parent = nullptr);
    ~QtNetworkReachability() override;

    // Loads a backend and follows it.
    static std::unique_ptr<QtNetworkReachability> makeDefault();

    std::int64_t currentReachabilityStatus() const override;

private:
    QPointer<QNetworkInformation> m_information;
};

} // namespace qm
