#pragma once

// The fixture of the tests that run whole sync passes on the manual clock.

#include "SyncTestSupport.h"
#include "platform/MainQueue.h"
#include "support/NotificationRecorder.h"
#include "support/Stored.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace synctest {

// The cloud as the installation reaches it, with the time each of its
// transactions took (from the call, so waiting for another one counts). Each
// takes 10 ms at least, so that work running at once meets.
class TimedBackend final : public platform::ck::Backend {
public:
    using Time = std::chrono::steady_clock::time_point;
    struct Call {
        Time start;
        Time end;
    };

    explicit TimedBackend(std::shared_ptr<platform::ck::Backend> backend)
        : m_backend(std::move(backend))
    {
    }

    std::optional<platform::ck::Error> transact(const Work& work) override
    {
        const auto start = std::chrono::steady_clock::now();
        auto error = m_backend->transact(work);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::lock_guard lock(m_mutex);
        m_calls.push_back({start, std::chrono::steady_clock::now()});
        return error;
    }

    std::string location() const override { return m_backend->location(); }

    // In the order they started.
    std::vector<Call> calls() const
    {
        const std::lock_guard lock(m_mutex);
        auto calls = m_calls;
        std::ranges::sort(calls, {}, &Call::start);
        return calls;
    }

private:
    const std::shared_ptr<platform::ck::Backend> m_backend;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A home with sync on and an available account over the embedded cloud,
// its zone made, its passes driven on the manual clock.
class SyncPassTest : public SyncTest {
protected:
    SyncPassTest()
    {
        controller().account().processAccountStatus(platform::ck::AccountStatus::available,
                                                    std::nullopt);
        m_installation.setSyncSwitch(true);
        EXPECT_FALSE(m_server.modifyZones(m_installation.caller(), {{{kZone}}}, {}).error);
    }

    qm::CloudController& controller() { return m_installation.controller(); }

    static void request(const platform::PlistDictionary& userInfo)
    {
        platform::defaultCenter().post("syncPending", nullptr, userInfo);
    }

    // Waits (real time, a minute at most) for the condition.
    static bool eventually(const std::function<bool()>& condition)
    {
        return platform::mainQueue().pumpUntil(condition, 60);
    }

    // Waits until a pass waits for its delay, then moves the clock by
    // `seconds`; whether the pass's work then began.
    bool advanceDelay(double seconds)
    {
        if (!eventually([&] { return controller().syncQueue().passDelayed(); })) {
            return false;
        }
        m_clock.advance(seconds);
        return true;
    }

    void drain() { ASSERT_TRUE(synctest::drainPasses(controller(), m_clock)); }

    bool waitForPasses(std::int64_t passes)
    {
        return eventually([&] { return controller().passesRun() >= passes; });
    }

    void addRules(const std::string& blockerProfileID, int first, int count)
    {
        std::vector<qm::CustomRulePtr> rules;
        for (int index = first; index < first + count; ++index) {
            rules.push_back(makeRule("r" + std::to_string(index), blockerProfileID));
        }
        EXPECT_STORED(controller().swDataWrapper().addCustomRulesDetails(rules));
    }

    // The names of the zone's records of the type, sorted; none while the
    // zone is missing.
    std::vector<std::string> serverNames(const std::string& recordType)
    {
        std::vector<std::string> names;
        const auto fetched = m_server.fetchZoneChanges(m_installation.caller(), {{{kZone}, {}}});
        for (const auto& zone : fetched.zones) {
            for (const auto& page : zone.pages) {
                for (const auto& change : page.changes) {
                    if (const auto* record = std::get_if<platform::ck::Record>(&change);
                        record && record->recordType() == recordType) {
                        names.push_back(record->recordID().recordName);
                    }
                }
            }
        }
        std::ranges::sort(names);
        return names;
    }

    std::size_t serverCount(const std::string& recordType)
    {
        return serverNames(recordType).size();
    }

    static platform::ck::Fault fault(platform::ck::OperationKind operation,
                                     platform::ck::ErrorCode code)
    {
        platform::ck::Fault made;
        made.operation = operation;
        made.code = code;
        return made;
    }

    const std::shared_ptr<TimedBackend> m_timedBackend = std::make_shared<TimedBackend>(m_backend);
    Installation m_installation{m_timedBackend};
    qmtest::NotificationRecorder m_recorder{
        {"syncPending", "syncActivity", "syncStatus", "syncStop", "syncRules"}};
};

} // namespace synctest
