#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/CloudServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cloudtest {

using namespace platform::ck;

inline constexpr const char* kContainer = "iCloud.com.example.Test";
inline constexpr const char* kZone = "DataZone";
// A caller of the tests that need only one.
inline const Caller kAlice{{kContainer, "alice"}, "device-a"};

// Makes kAlice's zone kZone on the backend.
std::optional<Error> createZone(Backend& backend);

// A backend the conformance suite runs against.
struct BackendFactory {
    std::string name;
    // A backend without data; the folder is the test's own (a backend that
    // keeps its data elsewhere uses it only for names).
    std::function<std::shared_ptr<Backend>(const std::filesystem::path& folder)> make;
};

// Tests name the backend in their parameter.
inline void PrintTo(const BackendFactory& factory, std::ostream* stream)
{
    *stream << factory.name;
}

// Every backend of this build: the embedded one and the server backend (on
// the test cluster; its tests skip without one unless one is required).
std::vector<BackendFactory> conformanceBackends();
std::string backendName(const testing::TestParamInfo<BackendFactory>& info);

// A fresh cloud of the parameter's backend for each test, with three
// callers: two devices of alice and one of bob.
class CloudTest : public testing::TestWithParam<BackendFactory> {
protected:
    CloudTest();

    // Makes the zone live for the caller; the test fails otherwise.
    void createZone(const Caller& caller, const std::string& zoneName = kZone);
    // Saves the records, which must all succeed; the records as saved.
    std::vector<Record> save(const Caller& caller, const std::vector<Record>& records);
    Record save(const Caller& caller, const Record& record);
    // Every change of the zone since the token, page by page, which must succeed.
    ZoneChangesOutcome fetchZone(const Caller& caller,
                                 const std::optional<ServerChangeToken>& token = std::nullopt,
                                 const std::string& zoneName = kZone);

    qmtest::TempDir m_folder;
    std::shared_ptr<Backend> m_backend;
    CloudServer m_server;
    const Caller m_aliceA{{kContainer, "alice"}, "device-a"};
    const Caller m_aliceB{{kContainer, "alice"}, "device-b"};
    const Caller m_bob{{kContainer, "bob"}, "device-c"};
};

// A "Profiles" record of the zone with a name and a switch.
Record profileRecord(const std::string& name, const std::string& zoneName = kZone);

// The record names of a page's or outcome's changes, deletions marked "-name".
std::vector<std::string> changeNames(const std::vector<RecordChange>& changes);
std::vector<std::string> changeNames(const ZoneChangesOutcome& outcome);

#define QM_CLOUD_CONFORMANCE(suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, testing::ValuesIn(cloudtest::conformanceBackends()), \
                             cloudtest::backendName)

} // namespace cloudtest
