/*
 * Tests the mapping from Qt's QNetworkInformation reachability to the app's status codes, and how
 * a backend is chosen. loadNetworkInformationBackend receives its two loaders as functions, so the
 * fallback order can be checked without Qt's plugins. The last test uses the real GLib backend
 * where it is installed.
 */
#include "app/shell/NetworkReachability.h"

#include <QStringList>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qm::NetworkReachability;
using Reachability = QNetworkInformation::Reachability;

TEST(NetworkReachabilityTest, OnlyOnlineReachesTheInternetAndUnknownTellsNothing)
{
    // Only Online maps to reachable. Local and Site reach no further than the local network or
    // site, so they count as not reachable. Unknown keeps its own code rather than either answer.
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
    // With a null backend, the status reads reachable rather than unknown.
    const qm::QtNetworkReachability reachability(nullptr);

    EXPECT_EQ(reachability.currentReachabilityStatus(), NetworkReachability::kReachable);
}

// The platform's default backend first, Qt's GLib one when it does not load.
TEST(NetworkReachabilityTest, TheDefaultBackendElseTheGlibOne)
{
    const struct {
        const char* name;
        bool defaultLoads;
        bool glibLoads;
        bool loaded;
        std::vector<std::string> tried;
    } cases[] = {
        {"default", true, true, true, {"default"}},
        {"default only", true, false, true, {"default"}},
        {"glib", false, true, true, {"default", "glib"}},
        {"neither", false, false, false, {"default", "glib"}},
    };
    // The GLib loader runs only when the default one fails, and it is asked for "glib". The result
    // is whether either loader succeeded, and the tried list records the order of attempts.
    for (const auto& c : cases) {
        std::vector<std::string> tried;
        const bool loaded = qm::loadNetworkInformationBackend(
            [&] {
                tried.push_back("default");
                return c.defaultLoads;
            },
            [&](QStringView name) {
                tried.push_back(name.toString().toStdString());
                // Loads only for the name "glib", so asking for any other name counts as a failed
                // load.
                return name == u"glib" && c.glibLoads;
            });
        EXPECT_EQ(loaded, c.loaded) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

// Qt ships the GLib backend with its network module: with it the monitor
// follows a backend, whether or not a network manager runs.
TEST(NetworkReachabilityTest, WithTheGlibBackendABackendIsFollowed)
{
    if (!QNetworkInformation::availableBackends().contains(QStringLiteral("glib"))) {
        GTEST_SKIP() << "Qt's GLib network information backend is not installed";
    }
    // After makeDefault a QNetworkInformation instance exists, and the monitor's status must equal
    // the mapping of that instance's current reachability.
    const auto reachability = qm::QtNetworkReachability::makeDefault();

    const QNetworkInformation* information = QNetworkInformation::instance();
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(reachability->currentReachabilityStatus(),
              qm::reachabilityStatus(information->reachability()));
}

} // namespace
