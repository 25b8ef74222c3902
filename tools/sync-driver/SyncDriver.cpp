// qm-sync-driver: the hub with its sync controller over the home of
// QUILLMERE_HOME and the environment's cloud, driven by JSON lines on
// standard input, one JSON answer line each:
//   {"command": "sync", "on": true|false}
//   {"command": "addProfile"|"editProfile", "id": "...", "name": "..."}
//   {"command": "deleteProfile"|"deleteRule"|"activate", "id": "..."}
//   {"command": "addRule"|"editRule", "id": "...", "profile": "...", "name": "..."}
//   {"command": "addRules", "profile": "...", "prefix": "...", "count": N}: in one batch
//   {"command": "waitIdle", "timeout": seconds}: until no pass runs or waits
//   {"command": "dump"}
//   {"command": "quit"}
// A bad command gets {"error": "..."}.

#include "HeadlessInterfaces.h"
#include "InputLines.h"
#include "app/ProcessAppServices.h"
#include "app/core/AppController.h"
#include "app/core/AppNotifications.h"
#include "app/state/AppState.h"
#include "app/sync/CloudController.h"
#include "platform/FileContents.h"
#include "platform/MainQueue.h"
#include "platform/ProcessMemory.h"
#include "platform/cloudkit/HexText.h"
#include "platform/cloudkit/NetworkMonitor.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using nlohmann::json;

// The process's peak resident set (VmHWM), 0 when unknown.
std::int64_t peakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::atoll(line.c_str() + 6);
        }
    }
    return 0;
}

std::string text(const qm::OptString& value)
{
    return value.value_or("");
}

// A count the store could not read dumps as null.
json countOrNull(const std::optional<std::int64_t>& count)
{
    return count ? json(*count) : json(nullptr);
}

class Driver {
public:
    Driver()
        : m_hub(qm::AppController::make(qm::processAppServices(), qmtools::headlessInterfaces()))
        , m_network([](bool online) {
            platform::mainQueue().async([online] {
                platform::defaultCenter().post(std::string(qm::notifications::kNetworkChanged),
                                               nullptr, {{"connection", online}});
            });
        })
        , m_accountObservation(platform::defaultCenter().addObserver(
              std::string(qm::notifications::kSyncAccount), nullptr,
              [this](const platform::Notification&) { ++m_accountChanges; }))
    {
        registerForPushes();
    }

    ~Driver() { controller().setRemoteNotificationCallbacks({}); }

    // The answer to one command line; waitIdle answers later through `answer`.
    void handle(const std::string& line, const std::function<void(json)>& answer)
    {
        const auto command = json::parse(line, nullptr, false);
        if (command.is_discarded() || !command.is_object() || !command.contains("command") ||
            !command["command"].is_string()) {
            answer({{"error", "not a command object"}});
            return;
        }
        const auto name = command["command"].get<std::string>();
        const auto field = [&](const char* key) { return command.value(key, std::string()); };
        auto& wrapper = m_hub->dataWrapper();
        // What a command's store write did; a failure is the answer.
        qm::StoreResult written;
        if (name == "sync") {
            const bool on = command.value("on", false);
            platform::defaultCenter().post(
                std::string(on ? qm::notifications::kSyncStart : qm::notifications::kSyncStop));
        } else if (name == "addProfile" || name == "editProfile") {
            auto profile = std::make_shared<qm::BlockerProfile>();
            const auto existing =
                qm::SWDataDatabase::sharedInstance().getBlockerProfile(field("id"));
            if (!existing) {
                answer({{"error", "the profile store cannot be read"}});
                return;
            }
            if (*existing) {
                profile = *existing;
            } else if (name == "editProfile") {
                answer({{"error", "no such profile"}});
                return;
            } else {
                profile->generate();
                profile->setBlockerProfileID(field("id"));
            }
            profile->setName(field("name"));
            written = name == "addProfile" ? wrapper.addBlockerProfilesDetails({profile})
                                           : wrapper.updateBlockerProfilesDetails({profile});
        } else if (name == "addRule" || name == "editRule") {
            const auto existing = qm::SWDataDatabase::sharedInstance().getCustomRule(field("id"));
            if (!existing) {
                answer({{"error", "the rule store cannot be read"}});
                return;
            }
            auto rule = *existing;
            if (!rule && name == "editRule") {
                answer({{"error", "no such rule"}});
                return;
            }
            if (!rule) {
                rule = std::make_shared<qm::CustomRule>();
                rule->setRuleID(field("id"));
                rule->setBlockerProfileID(field("profile"));
                rule->setAction(qm::BlockerAction::blockContent);
            }
            rule->setRuleName(field("name"));
            written = name == "addRule" ? wrapper.addCustomRulesDetails({rule})
                                        : wrapper.updateCustomRulesDetails({rule});
        } else if (name == "addRules") {
            std::vector<qm::CustomRulePtr> rules;
            for (std::int64_t index = 0; index < command.value("count", std::int64_t{0}); ++index) {
                auto rule = std::make_shared<qm::CustomRule>();
                rule->setRuleID(field("prefix") + std::to_string(index));
                rule->setBlockerProfileID(field("profile"));
                rule->setRuleName("Rule " + std::to_string(index));
                rule->setAction(qm::BlockerAction::blockContent);
                rules.push_back(std::move(rule));
            }
            written = wrapper.addCustomRulesDetails(rules);
        } else if (name == "deleteProfile") {
            written = wrapper.removeBlockerProfilesDetails({field("id")});
        } else if (name == "deleteRule") {
            written = wrapper.removeCustomRulesDetails({field("id")});
        } else if (name == "activate") {
            m_hub->storeActiveProfileID(field("id"));
        } else if (name == "waitIdle") {
            waitIdle(std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(command.value("timeout", 600.0))),
                     answer);
            return;
        } else if (name == "dump") {
            answer(dump());
            return;
        } else if (name == "quit") {
            m_quit = true;
        } else {
            answer({{"error", "unknown command " + name}});
            return;
        }
        if (!written) {
            answer({{"error", written.message()}});
            return;
        }
        answer({{"ok", true}});
    }

    bool quit() const { return m_quit; }
    // As the program's quit: no pass works on while the process exits.
    void stopSync() { m_hub->cloudController().stopPasses(); }

private:
    qm::CloudController& controller() { return qm::CloudController::sharedInstance(); }

    void registerForPushes()
    {
        controller().setRemoteNotificationCallbacks({
            [](std::vector<std::uint8_t> deviceToken) {
                platform::mainQueue().async([deviceToken = std::move(deviceToken)] {
                    auto& appState = qm::AppState::sharedInstance();
                    appState.update([&](qm::AppStateData& data) {
                        data.deviceToken = platform::ck::hexFromBytes(deviceToken);
                    });
                    appState.saveData();
                });
            },
            [hub = m_hub](platform::PlistDictionary payload) {
                platform::mainQueue().async([hub, payload = std::move(payload)] {
                    if (hub->appState().checkCloudStatus()) {
                        hub->processRemoteNotification(payload);
                    }
                });
            },
        });
        controller().changeNotificationRegistration(true);
    }

    // Answers once sync has been idle for a moment (an edit's request may
    // still be on its way), or at the deadline with an error.
    void waitIdle(std::chrono::steady_clock::time_point deadline,
                  const std::function<void(json)>& answer)
    {
        const auto settle = std::chrono::milliseconds(500);
        auto idleSince = std::chrono::steady_clock::time_point::max();
        while (std::chrono::steady_clock::now() < deadline) {
            platform::mainQueue().pump();
            const auto now = std::chrono::steady_clock::now();
            if (!controller().syncIdle() || controller().status() == qm::SyncStatus::turningOn ||
                controller().status() == qm::SyncStatus::turningOff) {
                idleSince = std::chrono::steady_clock::time_point::max();
            } else if (idleSince == std::chrono::steady_clock::time_point::max()) {
                idleSince = now;
            } else if (now - idleSince >= settle) {
                answer({{"ok", true}});
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        answer({{"error", "sync did not become idle"}});
    }

    json dump()
    {
        auto& database = qm::SWDataDatabase::sharedInstance();
        auto& journal = qm::SWCloudDatabase::sharedInstance();
        json profiles = json::object();
        // A store that cannot be read dumps as empty; the driver's checks then fail.
        for (const auto& profile :
             database.getBlockerProfiles().value_or(std::vector<qm::BlockerProfilePtr>())) {
            profiles[text(profile->blockerProfileID())] = {{"name", text(profile->name())}};
        }
        json rules = json::object();
        for (const auto& rule :
             database.getCustomRules().value_or(std::vector<qm::CustomRulePtr>())) {
            rules[text(rule->ruleID())] = {{"profile", text(rule->blockerProfileID())},
                                           {"name", text(rule->ruleName())}};
        }
        const auto state = qm::AppState::sharedInstance().snapshot();
        const auto* preference = state.preferences.find("syncStatus");
        return {
            {"profiles", profiles},
            {"rules", rules},
            {"journal",
             {{"profiles", countOrNull(journal.getBlockerProfileRecordsCount())},
              {"rules", countOrNull(journal.getCustomRuleRecordsCount())}}},
            {"status", static_cast<std::int64_t>(controller().status())},
            {"preference", preference ? preference->integerValue().value_or(0) : 0},
            {"activeProfile", state.activeProfileID},
            {"passes", controller().passesRun()},
            {"delaySeconds", controller().delaySeconds()},
            {"networkFailure", controller().networkFailure()},
            {"accountChanges", m_accountChanges.load()},
            {"peakResidentKB", peakResidentKilobytes()},
        };
    }

    std::shared_ptr<qm::AppController> m_hub;
    platform::ck::NetworkMonitor m_network;
    // How often "syncAccount" was posted.
    std::atomic<std::int64_t> m_accountChanges = 0;
    platform::Observation m_accountObservation;
    bool m_quit = false;
};

// Runs the driver until "quit" or the end of its input.
void drive()
{
    Driver driver;
    std::atomic<bool> inputEnded = false;
    qmsync::InputLines input(
        [&driver](std::string line) {
            platform::mainQueue().async([&driver, line = std::move(line)] {
                driver.handle(line,
                              [](const json& answer) { std::cout << answer.dump() << std::endl; });
            });
        },
        [&inputEnded] { inputEnded = true; });
    while (!driver.quit() && !inputEnded) {
        platform::mainQueue().pumpUntil([&] { return driver.quit() || inputEnded; }, 0.1);
    }
    input.stop();
    driver.stopSync();
    platform::mainQueue().pump();
}

// Ends the process without its exit handlers. The global pool's threads are
// never joined and cloud work may still run on them; a handler such as
// OpenSSL's clean-up would pull a library from under it (a crash that, under
// the address sanitizer, deadlocks with the exit-time leak check). What the
// driver keeps is written before it answers; the leak check runs here.
[[noreturn]] void endProcess()
{
    std::cout.flush();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(EXIT_SUCCESS);
}

} // namespace

int main()
{
    // The process set up as the application's: one heap for every thread.
    platform::useOneAllocationArena();
    platform::ignoreFileSizeLimitSignal();
    drive();
    endProcess();
}
