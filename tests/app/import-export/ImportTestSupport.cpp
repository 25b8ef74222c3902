/*
 * Builds and reads back rules for the import tests: makeRule turns a RuleRow into an enabled
 * custom rule, and rowsOf turns rules back into sorted rows for == checks. The other helpers count
 * this process's unreaped children through /proc, wrap the bundle's ArchiveReader so its standard
 * error goes to a log file, and run SQL on a database file.
 */
#include "ImportTestSupport.h"

#include "platform/Bundle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sqlite3.h>
#include <unistd.h>

namespace importtest {

std::ostream& operator<<(std::ostream& stream, const RuleRow& row)
{
    return stream << "{" << qm::rawValue(row.action) << ", " << row.name << ", " << row.domains
                  << "}";
}

qm::CustomRulePtr makeRule(const RuleRow& row)
{
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setAction(row.action);
    rule->setRuleName(row.name);
    // Website list actions match every URL with ".*"; every other action gets the filter "ads".
    rule->setFilter(qm::isWebsiteListAction(row.action) ? ".*" : "ads");
    // A hide rule the browser can use.
    if (row.action == BlockerAction::hideContent) {
        rule->setSelector(".ad");
    }
    // Empty domains mean the rule applies on all websites, and no domain list is set.
    rule->setDomainType(row.domains.empty() ? qm::BlockerDomainType::allWebsites
                                            : qm::BlockerDomainType::specifiedWebsites);
    if (!row.domains.empty()) {
        rule->setDomains(row.domains);
    }
    rule->setActive(1);
    return rule;
}

std::vector<qm::CustomRulePtr> makeRules(const std::vector<RuleRow>& rows)
{
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& row : rows) {
        rules.push_back(makeRule(row));
    }
    return rules;
}

std::vector<RuleRow> rowsOf(const std::vector<qm::CustomRulePtr>& rules)
{
    std::vector<RuleRow> rows;
    for (const auto& rule : rules) {
        rows.push_back(
            {rule->action(), rule->ruleName().value_or(""), rule->domains().value_or("")});
    }
    // Sorted by action, then name, then domains, so the order the rules were stored or read in
    // doesn't matter to a comparison.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int zombieChildren()
{
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // A process may end while it is read: its file then reads as nothing.
        std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!stat) {
            continue;
        }
        char text[512] = {};
        const bool read = std::fgets(text, sizeof text, stat) != nullptr;
        std::fclose(stat);
        // The line reads "pid (name) state ppid ..."; a name may hold ')' itself, so the fields
        // are read after the last one.
        const char* close = read ? std::strrchr(text, ')') : nullptr;
        char state = 0;
        int parent = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            ++zombies;
        }
    }
    return zombies;
}

fs::path serviceLoggingTo(const fs::path& folder, const fs::path& log)
{
    const auto service = platform::Bundle::helperExecutable("ArchiveReader");
    const auto libexec = folder / "logging-libexec";
    fs::create_directories(libexec);
    const auto wrapper = libexec / "ArchiveReader";
    // Sets the log level only for the service, sends its standard error to the log file, and execs
    // so the service replaces the shell.
    std::ofstream(wrapper) << "#!/bin/sh\nQUILLMERE_LOG_LEVEL=info exec '" << service.string()
                           << "' 2>'" << log.string() << "'\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    return libexec;
}

bool runSql(const fs::path& file, const char* sql)
{
    sqlite3* connection = nullptr;
    const bool ran = sqlite3_open(file.c_str(), &connection) == SQLITE_OK &&
                     sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The handle is closed even when the open failed, since sqlite3_open can return one that still
    // needs releasing.
    sqlite3_close(connection);
    return ran;
}

} // namespace importtest
