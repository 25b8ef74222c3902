#include "platform/cloudkit/admin/CloudAdmin.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/CloudJson.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/SqliteBackend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace platform::ck {

const char* const kAdminUsageText = R"(usage: qm-cloud COMMAND [OPTIONS]
The cloud is the store in $QUILLMERE_CLOUD_DIR (default ~/.local/share/quillmere-cloud).
  faults add --code N [--device ID|all | --home H] [--operation NAME|all]
             [--scope operation|item|zone|hang] [--target NAME] [--retry-after SECONDS]
             [--remaining N|-1] [--after-pages N]
        operations: modifyZones modifySubscriptions fetchSubscriptions modifyRecords
                    fetchDatabaseChanges fetchZoneChanges
  faults clear [--id N]
  faults list
  offline --home H
  online --home H
  zone delete --zone Z [--user U] [--container C]     (then: user deleted the zone, 28)
  zone remove --zone Z [--user U] [--container C]     (then: no such zone, 26)
  tokens expire [--user U] [--container C]            (every user without either)
  quota --bytes N|default [--user U] [--container C]
  limits [--items N] [--request-bytes N] [--record-bytes N] [--default-quota-bytes N]
  dump
  account --home H --status 0-4 [--user U]
The user defaults to the Unix user, the container to the application's.
)";

namespace {

struct UsageError {
    std::string message;
};

// The words of a command and its "--name value" options.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& arguments)
    {
        std::size_t index = 0;
        for (; index < arguments.size() && !isOption(arguments[index]); ++index) {
            m_words.push_back(arguments[index]);
        }
        for (; index < arguments.size(); index += 2) {
            const auto& name = arguments[index];
            if (!isOption(name) || index + 1 >= arguments.size()) {
                throw UsageError{"expected an option with a value at \"" + name + "\""};
            }
            if (!m_options.emplace(name.substr(2), arguments[index + 1]).second) {
                throw UsageError{"option " + name + " given twice"};
            }
        }
    }

    const std::vector<std::string>& words() const { return m_words; }

    void allow(const std::vector<std::string_view>& names) const
    {
        for (const auto& [name, value] : m_options) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                throw UsageError{"unknown option --" + name};
            }
        }
    }

    std::optional<std::string> text(const std::string& name) const
    {
        const auto found = m_options.find(name);
        if (found == m_options.end()) {
            return std::nullopt;
        }
        if (found->second.empty()) {
            throw UsageError{"--" + name + " needs a value"};
        }
        return found->second;
    }

    std::string required(const std::string& name) const
    {
        auto value = text(name);
        if (!value) {
            throw UsageError{"--" + name + " is required"};
        }
        return *value;
    }

    std::optional<std::int64_t> integer(const std::string& name, std::int64_t lowest,
                                        std::int64_t highest) const
    {
        const auto value = text(name);
        if (!value) {
            return std::nullopt;
        }
        std::int64_t number = 0;
        const auto [end, error] =
            std::from_chars(value->data(), value->data() + value->size(), number);
        if (error != std::errc() || end != value->data() + value->size() || number < lowest ||
            number > highest) {
            throw UsageError{"--" + name + " takes a whole number from " + std::to_string(lowest) +
                             " to " + std::to_string(highest)};
        }
        return number;
    }

    std::int64_t requiredInteger(const std::string& name, std::int64_t lowest,
                                 std::int64_t highest) const
    {
        required(name);
        return *integer(name, lowest, highest);
    }

    std::optional<double> seconds(const std::string& name) const
    {
        const auto value = text(name);
        if (!value) {
            return std::nullopt;
        }
        double number = 0;
        const auto [end, error] =
            std::from_chars(value->data(), value->data() + value->size(), number);
        if (error != std::errc() || end != value->data() + value->size() ||
            !std::isfinite(number) || number < 0) {
            throw UsageError{"--" + name + " takes a number of seconds"};
        }
        return number;
    }

private:
    static bool isOption(const std::string& argument)
    {
        return argument.size() > 2 && argument.starts_with("--");
    }

    std::vector<std::string> m_words;
    std::map<std::string, std::string> m_options;
};

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// What a command works with: the output streams and, opened on first use, the cloud.
class Session {
public:
    Session(std::ostream& out, std::ostream& err)
        : m_out(out)
        , m_err(err)
    {
    }

    std::ostream& out() { return m_out; }

    CloudServer& server()
    {
        if (!m_server) {
            m_backend = std::make_unique<SqliteBackend>(cloudDirectory());
            m_server = std::make_unique<CloudServer>(*m_backend);
        }
        return *m_server;
    }

    int finish(const std::optional<Error>& error)
    {
        if (error) {
            m_err << "qm-cloud: " << error->description() << "\n";
            return kAdminFailed;
        }
        return kAdminSucceeded;
    }

    int fail(const std::string& message)
    {
        m_err << "qm-cloud: " << message << "\n";
        return kAdminFailed;
    }

private:
    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<SqliteBackend> m_backend;
    std::unique_ptr<CloudServer> m_server;
};

Scope scopeOf(const Arguments& arguments)
{
    return Scope{
        arguments.text("container").value_or(std::string(Bundle::kCloudContainerIdentifier)),
        arguments.text("user").value_or(unixUserName())};
}

std::optional<OperationKind> faultOperation(const Arguments& arguments)
{
    const auto name = arguments.text("operation").value_or("all");
    if (name == "all") {
        return std::nullopt;
    }
    const auto kind = operationKind(name);
    if (!kind) {
        throw UsageError{"unknown operation " + name};
    }
    return kind;
}

FaultScope faultScopeOf(const Arguments& arguments)
{
    const auto name = arguments.text("scope").value_or("operation");
    const auto scope = faultScope(name);
    if (!scope) {
        throw UsageError{"unknown scope " + name};
    }
    const bool named = *scope == FaultScope::item || *scope == FaultScope::zone;
    if (named != arguments.text("target").has_value()) {
        throw UsageError{named ? "--scope " + name + " needs --target"
                               : "--target goes with --scope item or zone"};
    }
    return *scope;
}

int addFault(const Arguments& arguments, Session& session)
{
    Fault fault;
    fault.operation = faultOperation(arguments);
    fault.code = static_cast<ErrorCode>(arguments.requiredInteger("code", 1, kLargest));
    fault.scope = faultScopeOf(arguments);
    fault.target = arguments.text("target").value_or("");
    fault.retryAfterSeconds = arguments.seconds("retry-after");
    fault.remaining = arguments.integer("remaining", -1, kLargest).value_or(-1);
    if (fault.remaining == 0) {
        throw UsageError{"--remaining takes -1 (always) or a count"};
    }
    fault.afterPages = arguments.integer("after-pages", 0, kLargest).value_or(0);
    const auto device = arguments.text("device");
    const auto home = arguments.text("home");
    if (device && home) {
        throw UsageError{"--device and --home exclude each other"};
    }
    if (home) {
        const auto identity = readDeviceIdentity(*home);
        if (!identity) {
            return session.fail("the home " + *home + " has no device");
        }
        fault.device = identity->deviceID;
    } else if (device && *device != "all") {
        fault.device = *device;
    }
    const auto added = session.server().addFault(fault);
    if (!added) {
        return session.finish(added.error());
    }
    session.out() << added.value() << "\n";
    return kAdminSucceeded;
}

int clearFaults(const Arguments& arguments, Session& session)
{
    return session.finish(session.server().clearFaults(arguments.integer("id", 1, kLargest)));
}

int listFaults(const Arguments&, Session& session)
{
    const auto faults = session.server().faults();
    if (!faults) {
        return session.finish(faults.error());
    }
    auto list = nlohmann::json::array();
    for (const auto& fault : faults.value()) {
        list.push_back(faultJson(fault));
    }
    session.out() << list.dump(2) << "\n";
    return kAdminSucceeded;
}

int setNetwork(const Arguments& arguments, Session& session, bool online)
{
    const auto home = arguments.required("home");
    if (!writeNetworkStatus(home, online)) {
        return session.fail("cannot write " + networkFile(home).string());
    }
    return kAdminSucceeded;
}

int endZone(const Arguments& arguments, Session& session, bool byUser)
{
    const auto zone = arguments.required("zone");
    const auto scope = scopeOf(arguments);
    auto& server = session.server();
    return session.finish(byUser ? server.deleteZoneByUser(scope, zone)
                                 : server.removeZone(scope, zone));
}

int expireTokens(const Arguments& arguments, Session& session)
{
    const bool scoped = arguments.text("user") || arguments.text("container");
    return session.finish(
        session.server().expireTokens(scoped ? std::optional(scopeOf(arguments)) : std::nullopt));
}

int setQuota(const Arguments& arguments, Session& session)
{
    const auto bytes = arguments.required("bytes");
    const auto quota = bytes == "default" ? std::nullopt : arguments.integer("bytes", 0, kLargest);
    return session.finish(session.server().setQuota(scopeOf(arguments), quota));
}

int limits(const Arguments& arguments, Session& session)
{
    auto& server = session.server();
    auto current = server.limits();
    if (!current) {
        return session.finish(current.error());
    }
    auto limits = current.value();
    const struct {
        const char* option;
        std::int64_t Limits::*field;
    } settings[] = {
        {"items", &Limits::maxItemsPerRequest},
        {"request-bytes", &Limits::maxRequestBytes},
        {"record-bytes", &Limits::maxRecordBytes},
        {"default-quota-bytes", &Limits::defaultQuotaBytes},
    };
    for (const auto& setting : settings) {
        if (const auto value = arguments.integer(setting.option, 1, kLargest)) {
            limits.*setting.field = *value;
        }
    }
    if (limits != current.value()) {
        if (auto error = server.setLimits(limits)) {
            return session.finish(error);
        }
    }
    session.out() << limitsJson(limits).dump(2) << "\n";
    return kAdminSucceeded;
}

int dump(const Arguments&, Session& session)
{
    const auto text = session.server().dump();
    if (!text) {
        return session.finish(text.error());
    }
    session.out() << text.value() << "\n";
    return kAdminSucceeded;
}

int setAccount(const Arguments& arguments, Session& session)
{
    const auto home = arguments.required("home");
    const auto status = arguments.requiredInteger("status", 0, 4);
    const Account account{static_cast<AccountStatus>(status),
                          arguments.text("user").value_or(unixUserName())};
    if (!writeAccount(home, account)) {
        return session.fail("cannot write " + accountFile(home).string());
    }
    return kAdminSucceeded;
}

struct Command {
    std::vector<std::string_view> words;
    std::vector<std::string_view> options;
    std::function<int(const Arguments&, Session&)> run;
};

const std::vector<Command>& commands()
{
    using namespace std::placeholders;
    static const std::vector<Command> commands = {
        {{"faults", "add"},
         {"code", "device", "home", "operation", "scope", "target", "retry-after", "remaining",
          "after-pages"},
         addFault},
        {{"faults", "clear"}, {"id"}, clearFaults},
        {{"faults", "list"}, {}, listFaults},
        {{"offline"}, {"home"}, std::bind(setNetwork, _1, _2, false)},
        {{"online"}, {"home"}, std::bind(setNetwork, _1, _2, true)},
        {{"zone", "delete"}, {"zone", "user", "container"}, std::bind(endZone, _1, _2, true)},
        {{"zone", "remove"}, {"zone", "user", "container"}, std::bind(endZone, _1, _2, false)},
        {{"tokens", "expire"}, {"user", "container"}, expireTokens},
        {{"quota"}, {"bytes", "user", "container"}, setQuota},
        {{"limits"}, {"items", "request-bytes", "record-bytes", "default-quota-bytes"}, limits},
        {{"dump"}, {}, dump},
        {{"account"}, {"home", "status", "user"}, setAccount},
    };
    return commands;
}

} // namespace

int runCloudAdmin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    try {
        const Arguments parsed(arguments);
        const auto& words = parsed.words();
        const auto command =
            std::find_if(commands().begin(), commands().end(), [&](const Command& c) {
                return std::equal(c.words.begin(), c.words.end(), words.begin(), words.end());
            });
        if (command == commands().end()) {
            throw UsageError{words.empty() ? "no command" : "unknown command"};
        }
        parsed.allow(command->options);
        Session session(out, err);
        return command->run(parsed, session);
    } catch (const UsageError& error) {
        err << "qm-cloud: " << error.message << "\n" << kAdminUsageText;
        return kAdminUsage;
    }
}

} // namespace platform::ck
