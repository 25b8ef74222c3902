// What the import tests share: rules as rows, profiles "p1" and "p2" over a
// started hub with the bundle's import service, and the recorded ends,
// alerts and "dataImported".

#pragma once

#include "HubTestSupport.h"
#include "RecordingDelegate.h"
#include "app/core/AppController.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/LayoutDirection.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/state/AppState.h"
#include "model/Generator.h"
#include "storage/SWDataDatabase.h"
#include "support/ExportFileSamples.h"
#include "support/Stored.h"
#include "support/TempDir.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace importtest {

namespace fs = std::filesystem;
using qm::BlockerAction;
using qm::FileOperationEnd;
using qm::HubFileDataHandler;
using qmtest::bytesOf;
using qmtest::writeFile;

inline constexpr char kWork[] = "p1";
inline constexpr char kOther[] = "p2";

// A rule as the tests compare them.
struct RuleRow {
    BlockerAction action;
    std::string name;
    std::string domains;
    friend bool operator<(const RuleRow& a, const RuleRow& b)
    {
        return std::tie(a.action, a.name, a.domains) < std::tie(b.action, b.name, b.domains);
    }
    friend bool operator==(const RuleRow&, const RuleRow&) = default;
};

std::ostream& operator<<(std::ostream& stream, const RuleRow& row);

// An enabled rule of the row, one the browser can use.
qm::CustomRulePtr makeRule(const RuleRow& row);
std::vector<qm::CustomRulePtr> makeRules(const std::vector<RuleRow>& rows);
// The rules as rows, sorted.
std::vector<RuleRow> rowsOf(const std::vector<qm::CustomRulePtr>& rules);

// Children of this process that ended and were not reaped.
int zombieChildren();

// A libexec folder whose ArchiveReader runs the bundle's own with its log
// from the info level in the file; this process's standard error and
// environment stay as they are.
fs::path serviceLoggingTo(const fs::path& folder, const fs::path& log);

// Runs the statements on a connection of their own; whether they all ran.
bool runSql(const fs::path& file, const char* sql);

class RightToLeft final : public qm::LayoutDirection {
public:
    bool isRightToLeft() const override { return true; }
};

class ImportTest : public qmtest::HubTest {
protected:
    ImportTest() { leaveStateOfThisBuild(); }

    void start(const std::vector<RuleRow>& workRules = {}, const char* active = nullptr)
    {
        addProfile(kWork, "Work");
        addProfile(kOther, "Other");
        auto rules = makeRules(workRules);
        for (const auto& rule : rules) {
            rule->setBlockerProfileID(std::string(kWork));
            rule->setRuleID(qm::Generator::customRuleID(rule->action(), kWork));
        }
        addCustomRules(rules);
        if (active) {
            storeActiveProfileID(active);
        }
        startHubAndSettle();
        select(kWork);
    }

    // A profile of its own for one case of a table, with the rules, selected;
    // the ends and alerts recorded from here on.
    std::string caseProfile(std::size_t index, const std::vector<RuleRow>& rows)
    {
        const auto id = "case" + std::to_string(index);
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(id);
        profile->setName(id);
        EXPECT_STORED(m_hub->dataWrapper().addBlockerProfilesDetails({profile}));
        auto rules = makeRules(rows);
        for (const auto& rule : rules) {
            rule->setBlockerProfileID(id);
            rule->setRuleID(qm::Generator::customRuleID(rule->action(), id));
        }
        EXPECT_STORED(m_hub->dataWrapper().addCustomRulesDetails(rules));
        select(id);
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        m_alertsSeen = m_alerts->alerts().size();
        return id;
    }

    void select(const std::string& blockerProfileID)
    {
        m_hub->setSelectedProfile(m_hub->database().getBlockerProfile(blockerProfileID).value());
    }

    void setImportNames(std::int64_t value)
    {
        m_hub->appState().update(
            [&](qm::AppStateData& data) { data.preferences.set("importNames", value); });
    }

    std::int64_t counter(const std::string& blockerProfileID)
    {
        return m_hub->appState().read([&](const qm::AppStateData& data) {
            const auto* value = data.crCounter.find(blockerProfileID);
            return value ? value->integerValue().value_or(-1) : 0;
        });
    }

    std::shared_ptr<HubFileDataHandler> handler(std::shared_ptr<qm::LayoutDirection> layout = {})
    {
        auto made = HubFileDataHandler::make(m_hub, std::move(layout));
        made->setDelegate(m_delegate);
        return made;
    }

    fs::path fileOf(const qm::Bytes& bytes, const std::string& name = "Import.quillmere")
    {
        const auto file = m_folder.path() / name;
        writeFile(file, bytes);
        return file;
    }

    // Imports the file (confirmed unless alerts say otherwise) and waits
    // for its end and for the reaping of the service.
    FileOperationEnd import(const fs::path& file)
    {
        handler()->importData(file);
        return waitForEnd();
    }

    FileOperationEnd waitForEnd()
    {
        EXPECT_TRUE(settle([&] { return !m_delegate->ends().empty(); }));
        // What queued work remains (an alert, the reaping) runs out.
        EXPECT_TRUE(settle([&] { return zombieChildren() == 0; }));
        m_main.pump();
        EXPECT_EQ(m_delegate->started(), 1);
        EXPECT_EQ(m_delegate->ends().size(), 1u);
        return m_delegate->ends().empty() ? FileOperationEnd::cancelled()
                                          : m_delegate->ends().front();
    }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        const auto alerts = m_alerts->alerts();
        for (auto alert = alerts.begin() + static_cast<std::ptrdiff_t>(m_alertsSeen);
             alert != alerts.end(); ++alert) {
            titles.push_back(alert->messageText);
        }
        return titles;
    }

    qmtest::TempDir m_folder;
    std::size_t m_alertsSeen = 0;
    std::string m_deleteOnAlert;
    std::shared_ptr<qmtest::RecordingDelegate> m_delegate =
        std::make_shared<qmtest::RecordingDelegate>();
    qmtest::NotificationRecorder m_recorder{{std::string(qm::notifications::kDataImported)}};
};

inline const std::string kConfirmRules(HubFileDataHandler::kImportRulesTitle);
inline const std::string kConfirmProfile(HubFileDataHandler::kImportProfileTitle);
inline const std::string kInvalid(HubFileDataHandler::kInvalidFileTitle);
inline const std::string kFailed(HubFileDataHandler::kImportFailedTitle);

} // namespace importtest
