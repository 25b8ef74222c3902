#include "CloudTestSupport.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/postgres/CloudBackendChoice.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

using cloudtest::kAlice;

TEST(BackendChoiceTest, TheCloudUrlPicksTheBackendAndNeverFallsBackToTheFile)
{
    const auto embedded = (platform::cloudDirectory() / "cloud.sqlite").string();
    struct Case {
        std::optional<std::string> url;
        std::string location;
        std::optional<ErrorCode> code;
        std::size_t logLines;
    };
    const std::vector<Case> cases = {
        {std::nullopt, embedded, std::nullopt, 0},
        {"", embedded, std::nullopt, 0},
        {"mysql://alice:s3cret@db.example/q", "a refused cloud address", ErrorCode::internalError,
         1},
        {"/home/alice/cloud.sqlite", "a refused cloud address", ErrorCode::internalError, 1},
        {"postgresql://alice:s3cret@/q?host=/nonexistent", "postgresql://alice@/nonexistent/q",
         ErrorCode::networkUnavailable, 1},
    };
    for (const auto& [url, location, code, logLines] : cases) {
        const auto name = url.value_or("(unset)");
        const qmtest::ScopedEnvironment variable(kCloudUrlVariable, url);
        platform::LogCapture log;
        const auto backend = openCloudBackend();
        EXPECT_EQ(backend->location(), location) << name;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto error =
                CloudServer(*backend).modifyZones(kAlice, {RecordZone{{"Z"}}}, {}).error;
            EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, code) << name;
        }
        EXPECT_EQ(log.messages().size(), logLines) << name;
        for (const auto& message : log.messages()) {
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        }
    }
}

} // namespace
