/*
 * Maps Qt's network information onto the three reachability values the application delegate reads,
 * and forwards Qt's change signal. makeDefault loads a backend first; with none, the object holds
 * no information and answers reachable.
 */
#include "app/shell/NetworkReachability.h"

#include "platform/Log.h"

namespace qm {

NetworkReachability::NetworkReachability(QObject* parent)
    : QObject(parent)
{
}

NetworkReachability::~NetworkReachability() = default;

std::int64_t reachabilityStatus(QNetworkInformation::Reachability reachability)
{
    // An Unknown value, or one outside the enumerators, leaves the switch and gives kUnknown
    // below.
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
        return NetworkReachability::kReachable;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return NetworkReachability::kNotReachable;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkReachability::kUnknown;
}

QtNetworkReachability::QtNetworkReachability(QNetworkInformation* information, QObject* parent)
    : NetworkReachability(parent)
    , m_information(information)
{
    // Without information there is nothing to forward, so reachabilityChanged is never emitted and
    // the status stays reachable.
    if (m_information) {
        connect(m_information, &QNetworkInformation::reachabilityChanged, this,
                &NetworkReachability::reachabilityChanged);
    }
}

QtNetworkReachability::~QtNetworkReachability() = default;

bool loadNetworkInformationBackend(const std::function<bool()>& loadDefaultBackend,
                                   const std::function<bool(QStringView)>& loadBackendByName)
{
    // Short-circuit evaluation means the glib backend is tried only when the default one fails to
    // load.
    return loadDefaultBackend() || loadBackendByName(u"glib");
}

std::unique_ptr<QtNetworkReachability> QtNetworkReachability::makeDefault()
{
    if (!loadNetworkInformationBackend(&QNetworkInformation::loadDefaultBackend,
                                       &QNetworkInformation::loadBackendByName)) {
        platform::generalLog().info("No network information backend: counted as connected");
        return std::make_unique<QtNetworkReachability>(nullptr);
    }
    return std::make_unique<QtNetworkReachability>(QNetworkInformation::instance());
}

std::int64_t QtNetworkReachability::currentReachabilityStatus() const
{
    // m_information is a QPointer, so the status also falls back to reachable if the information
    // object is destroyed.
    return m_information ? reachabilityStatus(m_information->reachability()) : kReachable;
}

} // namespace qm
