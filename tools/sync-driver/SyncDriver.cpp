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
#include "platform/Sanitizers.h"
#include "platform/cloudkit/HexText.h"
#include "platform/cloudkit/NetworkMonitor.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#if defined(QM_LEAK_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using nlohmann::json;
using Answer = std::function<void(json)>;

// The process's peak resident set (VmHWM), 0 when unknown.
std::int64_t peakResidentKilobytes()
{
    // Linux-only. atoll skips the spaces after the six-character "VmHWM:" and stops at " kB", so
    // "VmHWM:   12345 kB" yields 12345. A missing file or line gives 0.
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
    // An absent value dumps as an empty string.
    return value.value_or("");
}

// A count the store could not read dumps as null.
json countOrNull(const std::optional<std::int64_t>& count)
{
    return count ? json(*count) : json(nullptr);
}

class Driver {
public:
    // The network monitor's callback only queues the post onto the main queue, so kNetworkChanged
    // is delivered where the command handlers run.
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
        // Runs last: the payload callback captures m_hub, which must already be set.
        registerForPushes();
    }

    // The controller comes from sharedInstance and is not owned by the driver, so the callbacks
    // that capture this driver's hub are cleared here.
    ~Driver() { controller().setRemoteNotificationCallbacks({}); }

    // The answer to one command line; waitIdle answers later through `answer`.
    void handle(const std::string& line, const Answer& answer);

    bool quit() const { return m_quit; }
    // As the program's quit: no pass works on while the process exits.
    void stopSync() { m_hub->cloudController().stopPasses(); }

private:
    qm::CloudController& controller() { return qm::CloudController::sharedInstance(); }

    void registerForPushes()
    {
        // The token is stored as hex in the app state and saved. A payload is processed only while
        // checkCloudStatus holds. Both steps are queued onto the main queue.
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
        // Registration is asked for only after both callbacks are in place.
        controller().changeNotificationRegistration(true);
    }

    using Handler = void (Driver::*)(const json& command, const Answer& answer);
    // Maps a command name to its handler. Several names share one handler, which reads "command"
    // again to tell them apart.
    struct Command {
        std::string_view name;
        Handler handler;
    };
    static const Command kCommands[];

    static json error(const std::string& message) { return {{"error", message}}; }
    // The answer to a command whose store write did `written`.
    static json writeAnswer(const qm::StoreResult& written)
    {
        // A successful write answers ok; a failed one answers the store's message as an error.
        return written ? json{{"ok", true}} : error(written.message());
    }
    static std::string field(const json& command, const char* key)
    {
        // A missing key gives an empty string, so later lookups and writes use "".
        return command.value(key, std::string());
    }

    void sync(const json& command, const Answer& answer)
    {
        // A missing "on" means off. The answer comes right after the post, not once sync has
        // changed state.
        const bool on = command.value("on", false);
        platform::defaultCenter().post(
            std::string(on ? qm::notifications::kSyncStart : qm::notifications::kSyncStop));
        answer({{"ok", true}});
    }

    void saveProfile(const json& command, const Answer& answer)
    {
        const bool adding = field(command, "command") == "addProfile";
        const auto existing =
            qm::SWDataDatabase::sharedInstance().getBlockerProfile(field(command, "id"));
        // The outer optional is empty when the store read failed; an empty inner pointer means
        // there is no profile with that ID.
        if (!existing) {
            answer(error("the profile store cannot be read"));
            return;
        }
        auto profile = *existing;
        // Editing needs an existing profile. Adding an ID that already exists renames that profile
        // and sends it through addBlockerProfilesDetails.
        if (!profile && !adding) {
            answer(error("no such profile"));
            return;
        }
        if (!profile) {
            profile = std::make_shared<qm::BlockerProfile>();
            // generate() runs first, and then the requested ID overwrites whatever ID it set.
            profile->generate();
            profile->setBlockerProfileID(field(command, "id"));
        }
        profile->setName(field(command, "name"));
        auto& wrapper = m_hub->dataWrapper();
        answer(writeAnswer(adding ? wrapper.addBlockerProfilesDetails({profile})
                                  : wrapper.updateBlockerProfilesDetails({profile})));
    }

    void saveRule(const json& command, const Answer& answer)
    {
        const bool adding = field(command, "command") == "addRule";
        const auto existing =
            qm::SWDataDatabase::sharedInstance().getCustomRule(field(command, "id"));
        if (!existing) {
            answer(error("the rule store cannot be read"));
            return;
        }
        auto rule = *existing;
        if (!rule && !adding) {
            answer(error("no such rule"));
            return;
        }
        // A new rule blocks content under the given profile. Editing changes only the name and
        // keeps the stored profile and action.
        if (!rule) {
            rule = std::make_shared<qm::CustomRule>();
            rule->setRuleID(field(command, "id"));
            rule->setBlockerProfileID(field(command, "profile"));
            rule->setAction(qm::BlockerAction::blockContent);
        }
        rule->setRuleName(field(command, "name"));
        auto& wrapper = m_hub->dataWrapper();
        answer(writeAnswer(adding ? wrapper.addCustomRulesDetails({rule})
                                  : wrapper.updateCustomRulesDetails({rule})));
    }

    void addRules(const json& command, const Answer& answer)
    {
        std::vector<qm::CustomRulePtr> rules;
        // The IDs are prefix plus index: "r" with count 3 gives r0, r1 and r2, named "Rule 0" to
        // "Rule 2". A missing count gives an empty batch, which is still written.
        for (std::int64_t index = 0; index < command.value("count", std::int64_t{0}); ++index) {
            auto rule = std::make_shared<qm::CustomRule>();
            rule->setRuleID(field(command, "prefix") + std::to_string(index));
            rule->setBlockerProfileID(field(command, "profile"));
            rule->setRuleName("Rule " + std::to_string(index));
            rule->setAction(qm::BlockerAction::blockContent);
            rules.push_back(std::move(rule));
        }
        answer(writeAnswer(m_hub->dataWrapper().addCustomRulesDetails(rules)));
    }

    void deleteProfile(const json& command, const Answer& answer)
    {
        answer(
            writeAnswer(m_hub->dataWrapper().removeBlockerProfilesDetails({field(command, "id")})));
    }

    void deleteRule(const json& command, const Answer& answer)
    {
        answer(writeAnswer(m_hub->dataWrapper().removeCustomRulesDetails({field(command, "id")})));
    }

    void activate(const json& command, const Answer& answer)
    {
        // Answers ok whether or not the ID names a stored profile.
        m_hub->storeActiveProfileID(field(command, "id"));
        answer({{"ok", true}});
    }

    void waitIdleCommand(const json& command, const Answer& answer)
    {
        // The timeout is in seconds as a double, 600 when missing; 1.5 sets the deadline 1500 ms
        // from now.
        waitIdle(std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(command.value("timeout", 600.0))),
                 answer);
    }

    void dumpCommand(const json&, const Answer& answer) { answer(dump()); }

    void quitCommand(const json&, const Answer& answer)
    {
        // Only sets the flag; drive's loop ends on it after this answer is printed.
        m_quit = true;
        answer({{"ok", true}});
    }

    // Answers once sync has been idle for a moment (an edit's request may
    // still be on its way), or at the deadline with an error.
    void waitIdle(std::chrono::steady_clock::time_point deadline, const Answer& answer)
    {
        // Runs on the main queue and blocks other commands meanwhile. It pumps the queue itself
        // every 20 ms so that sync work can go on.
        const auto settle = std::chrono::milliseconds(500);
        // max() means "not idle yet". Any busy sample resets it, so only 500 ms of unbroken
        // idleness answers ok.
        auto idleSince = std::chrono::steady_clock::time_point::max();
        while (std::chrono::steady_clock::now() < deadline) {
            platform::mainQueue().pump();
            const auto now = std::chrono::steady_clock::now();
            // Turning on or off counts as busy even when the controller reports syncIdle.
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
            // Keyed by profile ID, so a duplicate ID keeps only its last profile.
            profiles[text(profile->blockerProfileID())] = {{"name", text(profile->name())}};
        }
        json rules = json::object();
        for (const auto& rule :
             database.getCustomRules().value_or(std::vector<qm::CustomRulePtr>())) {
            rules[text(rule->ruleID())] = {{"profile", text(rule->blockerProfileID())},
                                           {"name", text(rule->ruleName())}};
        }
        const auto state = qm::AppState::sharedInstance().snapshot();
        // A missing or non-integer "syncStatus" dumps as 0.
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

    // Declared first, so the hub exists before the monitor and the observation that post to it.
    std::shared_ptr<qm::AppController> m_hub;
    platform::ck::NetworkMonitor m_network;
    // How often "syncAccount" was posted.
    std::atomic<std::int64_t> m_accountChanges = 0;
    platform::Observation m_accountObservation;
    // Set by quitCommand and read by drive's loop; both run on the main thread.
    bool m_quit = false;
};

const Driver::Command Driver::kCommands[] = {
    {"sync", &Driver::sync},
    {"addProfile", &Driver::saveProfile},
    {"editProfile", &Driver::saveProfile},
    {"addRule", &Driver::saveRule},
    {"editRule", &Driver::saveRule},
    {"addRules", &Driver::addRules},
    {"deleteProfile", &Driver::deleteProfile},
    {"deleteRule", &Driver::deleteRule},
    {"activate", &Driver::activate},
    {"waitIdle", &Driver::waitIdleCommand},
    {"dump", &Driver::dumpCommand},
    {"quit", &Driver::quitCommand},
};

void Driver::handle(const std::string& line, const Answer& answer)
{
    // Exceptions are off, so bad JSON yields a discarded value instead of throwing.
    const auto command = json::parse(line, nullptr, false);
    if (command.is_discarded() || !command.is_object() || !command.contains("command") ||
        !command["command"].is_string()) {
        answer(error("not a command object"));
        return;
    }
    const auto name = command["command"].get<std::string>();
    // A linear search over the twelve names; the first match wins.
    const auto* known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const Command& entry) { return entry.name == name; });
    if (known == std::end(kCommands)) {
        answer(error("unknown command " + name));
        return;
    }
    (this->*known->handler)(command, answer);
}

// Runs the driver until "quit" or the end of its input.
void drive()
{
    // Built before the reader thread starts, and destroyed after the reader has been stopped, so
    // queued lines never reach a missing driver.
    Driver driver;
    std::atomic<bool> inputEnded = false;
    qmsync::InputLines input(
        [&driver](std::string line) {
            // Lines read on the input thread are handed to the main queue. std::endl flushes each
            // answer, so a reader sees it at once.
            platform::mainQueue().async([&driver, line = std::move(line)] {
                driver.handle(line,
                              [](const json& answer) { std::cout << answer.dump() << std::endl; });
            });
        },
        [&inputEnded] { inputEnded = true; });
    // Pumps the main queue in slices of 0.1 s until quit is set or the input ends. inputEnded is
    // set from the reader thread.
    while (!driver.quit() && !inputEnded) {
        platform::mainQueue().pumpUntil([&] { return driver.quit() || inputEnded; }, 0.1);
    }
    // The reader stops first, so no new lines are queued. The final pump runs work already queued,
    // which can include commands sent after quit.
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
    // _Exit skips stream flushing, so pending output is flushed here.
    std::cout.flush();
#if defined(QM_LEAK_SANITIZER)
    __lsan_do_leak_check();
#endif
    // Ends the process without atexit handlers or static destructors, and with status 0 whatever
    // the commands answered.
    std::_Exit(EXIT_SUCCESS);
}

} // namespace

int main()
{
    // The process set up as the application's: its heap.
    platform::setUpHeapForBursts();
    platform::ignoreFileSizeLimitSignal();
    drive();
    endProcess();
}
