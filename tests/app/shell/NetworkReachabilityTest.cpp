#include "app/shell/NetworkReachability.h"

#include <gtest/gtest.h>

namespace {

using qm::NetworkReachability;
using Reachability = QNetworkInformation::Reachability;

TEST(NetworkReachabilityTest, OnlyOnlineReachesTheInternetAndUnknownTellsNothing)
{
    const struct {
        Reachability reachability;
        std::int64_t status;
    } cases[] = {
        {Reachability::Online, NetworkReachability::kReachable},
        {Reachability::Disconnected, NetworkReachability::kNotReachable},
        {Reachability::Local, NetworkReachability::kNotReachable},
        {Reachability::Site, NetworkReachability::kNotReachable},
        {Reachability::Unknown, NetworkReachability::kUnknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::reachabilityStatus(c.reachability), c.status)
            << static_cast<int>(c.reachability);
    }
}

TEST(NetworkReachabilityTest, WithoutABackendTheConnectionCountsAsReachable)
{
    const qm::QtNetworkReachability reachability(nullptr);

    EXPECT_EQ(reachability.currentReachabilityStatus(), NetworkReachability::kReachable);
}

} // namespace
