/*
 * Runs the qm-cloud administration command line. runCloudAdmin splits the arguments into command
 * words and --name value options, finds the matching entry in the command table, rejects options
 * that entry does not list, and calls its handler with a Session. The Session carries the streams
 * and opens the cloud backend, either a server from --url or the local SQLite store, only when a
 * handler first asks for the server. Handlers turn validated options into faults, scopes, quotas
 * or limits for the CloudServer, write files under a device home, or use a direct admin connection
 * to the server. Usage errors are thrown as UsageError and end as a message, the usage text and
 * kAdminUsage.
 */
#include "platform/cloudkit/admin/CloudAdmin.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/CloudJson.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/DeviceIdentity.h"
#include "platform/cloudkit/NetworkStatus.h"
#include "platform/cloudkit/SqliteBackend.h"
#include "platform/cloudkit/postgres/CloudBackendChoice.h"
#include "platform/cloudkit/postgres/PgSecrets.h"
#include "platform/cloudkit/postgres/PgServerSetup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace platform::ck {

// Printed after every usage error; it lists the same commands and options as the table in
// commands().
const char* const kAdminUsageText = R"(usage: qm-cloud COMMAND [OPTIONS]
The cloud is the store in $QUILLMERE_CLOUD_DIR (default ~/.local/share/quillmere-cloud),
or the server of --url URL (postgresql://…), which every command on the cloud takes.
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
  server init --url ADMIN_URL                         (makes the server's schema)
  server add-user NAME --url ADMIN_URL                (the password from standard input)
The user defaults to the Unix user, the container to the application's.
)";

namespace {

// Thrown for a bad command line. runCloudAdmin catches it and prints the usage text, whereas
// failures of the cloud itself return kAdminFailed instead.
struct UsageError {
    std::string message;
};

// The words of a command and its "--name value" options.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& arguments)
    {
        std::size_t index = 0;
        // Leading arguments up to the first option are the command words. For example, faults add
        // --code 5 --home h gives the words faults and add and the options code=5 and home=h.
        for (; index < arguments.size() && !isOption(arguments[index]); ++index) {
            m_words.push_back(arguments[index]);
        }
        // After the first option, every argument is read in pairs. A word after the options is
        // therefore an error, and a value is taken as it stands even if it begins with --.
        for (; index < arguments.size(); index += 2) {
            const auto& name = arguments[index];
            if (!isOption(name) || index + 1 >= arguments.size()) {
                throw UsageError{"expected an option with a value at \"" + name + "\""};
            }
            // The leading -- is dropped from the stored name. emplace fails for a name already
            // present, and that failure reports the repetition.
            if (!m_options.emplace(name.substr(2), arguments[index + 1]).second) {
                throw UsageError{"option " + name + " given twice"};
            }
        }
    }

    const std::vector<std::string>& words() const { return m_words; }

    void allow(const std::vector<std::string_view>& names) const
    {
        // Every given option must be in the command's list, so a misspelled option fails instead
        // of being ignored.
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
        // An option given with an empty value is an error, not an absent option.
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
        // from_chars must consume the whole value, and the number must lie in the range; 12x, 1.5
        // and an out-of-range number all fail.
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
        // required throws when the option is missing, so integer has a value here and the
        // dereference holds.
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
        // Rejects trailing text, infinity, NaN and negative values; 0 and fractions such as 1.5
        // are accepted.
        if (error != std::errc() || end != value->data() + value->size() ||
            !std::isfinite(number) || number < 0) {
            throw UsageError{"--" + name + " takes a number of seconds"};
        }
        return number;
    }

private:
    static bool isOption(const std::string& argument)
    {
        // An option needs more than two characters, so a bare -- counts as a word.
        return argument.size() > 2 && argument.starts_with("--");
    }

    std::vector<std::string> m_words;
    std::map<std::string, std::string> m_options;
};

// The upper bound given for every numeric option except --status.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The cloud a command works on: the server of the URL, else the embedded store.
std::shared_ptr<Backend> openBackend(const std::optional<std::string>& url)
{
    if (url) {
        return openServerBackend(*url, ServerAccess::administration);
    }
    return std::make_shared<SqliteBackend>(cloudDirectory());
}

// What a command works with: the streams and, opened on first use, the cloud.
class Session {
public:
    Session(std::optional<std::string> url, std::istream& in, std::ostream& out, std::ostream& err)
        : m_url(std::move(url))
        , m_in(in)
        , m_out(out)
        , m_err(err)
    {
    }

    std::istream& in() { return m_in; }
    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }
    const std::optional<std::string>& url() const { return m_url; }

    CloudServer& server()
    {
        // The backend opens on the first call, so commands such as online or account, which never
        // call server(), never touch the cloud.
        if (!m_server) {
            m_backend = openBackend(m_url);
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
    std::optional<std::string> m_url;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    // Declared before m_server so that it is destroyed after it; the CloudServer is constructed
    // from *m_backend, and members are destroyed in reverse order.
    std::shared_ptr<Backend> m_backend;
    std::unique_ptr<CloudServer> m_server;
};

Scope scopeOf(const Arguments& arguments)
{
    // Missing options fall back to the application's container identifier and the Unix user name.
    return Scope{
        arguments.text("container").value_or(std::string(Bundle::kCloudContainerIdentifier)),
        arguments.text("user").value_or(unixUserName())};
}

std::optional<OperationKind> faultOperation(const Arguments& arguments)
{
    // A missing --operation means all, and all becomes nullopt, the form stored for a fault of
    // every operation.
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
    // --target is required exactly for the item and zone scopes. --scope zone without --target
    // fails, and so does --target with the default scope operation.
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
    // -1 is the default; 0 passes the range check but is refused here.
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
    // With --home, the device comes from that home's identity. --device all or no device option
    // leaves fault.device as a default Fault has it.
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
    // The new fault's id is printed so it can be given to faults clear --id.
    session.out() << added.value() << "\n";
    return kAdminSucceeded;
}

int clearFaults(const Arguments& arguments, Session& session)
{
    // Without --id, nullopt is passed to clearFaults; given ids must be at least 1.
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
    // Only writes a file under the home; the cloud is not opened.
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
    // byUser selects deleteZoneByUser, otherwise removeZone.
    return session.finish(byUser ? server.deleteZoneByUser(scope, zone)
                                 : server.removeZone(scope, zone));
}

int expireTokens(const Arguments& arguments, Session& session)
{
    // A scope is passed only when --user or --container is given; otherwise expireTokens gets
    // nullopt.
    const bool scoped = arguments.text("user") || arguments.text("container");
    return session.finish(
        session.server().expireTokens(scoped ? std::optional(scopeOf(arguments)) : std::nullopt));
}

int setQuota(const Arguments& arguments, Session& session)
{
    const auto bytes = arguments.required("bytes");
    // The literal default passes nullopt. Any other value goes through integer, which checks that
    // it is a whole number from 0 upward.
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
    // Pairs each option with the Limits member it sets, so the loop below handles all four alike.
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
        // Each given option must be at least 1 and overrides only its own field.
        if (const auto value = arguments.integer(setting.option, 1, kLargest)) {
            limits.*setting.field = *value;
        }
    }
    // Only changed limits are written, so limits with no options just prints the current values.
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

// An admin connection to the server of the required --url.
std::unique_ptr<pg::PgConnection> adminConnection(Session& session)
{
    // Thrown as a UsageError, so a missing --url prints the usage text.
    if (!session.url()) {
        throw UsageError{"--url is required"};
    }
    return std::make_unique<pg::PgConnection>(*session.url());
}

int reportSetup(Session& session, const pg::PgSetupResult& result)
{
    if (!result.ok) {
        return session.fail(result.message);
    }
    session.out() << result.message << "\n";
    return kAdminSucceeded;
}

int initServer(const Arguments&, Session& session)
{
    const auto admin = adminConnection(session);
    return reportSetup(session, pg::initSchema(*admin));
}

// Hides what is typed while it lives, when the input is a terminal.
class HiddenTyping {
public:
    explicit HiddenTyping(const std::istream& in)
    {
        // Echo is turned off only when reading the process's standard input, that input is a
        // terminal, and its settings could be read; any other stream is read unchanged.
        if (&in == &std::cin && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios hidden = m_saved;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // m_hidden is set only if the change took effect, so the destructor restores only what
            // was changed. TCSAFLUSH also discards input typed before the change.
            m_hidden = tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0;
        }
    }
    ~HiddenTyping()
    {
        if (m_hidden) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        }
    }
    // Copying is deleted so that the saved settings are restored only once.
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

    // Whether a person types at a terminal.
    bool active() const { return m_hidden; }

private:
    termios m_saved{};
    bool m_hidden = false;
};

// The first line of the input, without its line end; asked for on a terminal.
std::optional<std::string> readPassword(Session& session, const std::string& name)
{
    const HiddenTyping hidden(session.in());
    if (hidden.active()) {
        // The prompt goes to the error stream and only for a terminal, so a piped password gets no
        // prompt and the output stream stays clean.
        session.err() << "Password for " << name << ": " << std::flush;
    }
    std::string password;
    const bool read = static_cast<bool>(std::getline(session.in(), password));
    if (hidden.active()) {
        // With echo off, the typed line end is not shown, so one is written after the password.
        session.err() << "\n";
    }
    if (!read) {
        return std::nullopt;
    }
    // Removes a carriage return left by CRLF line ends.
    if (password.ends_with('\r')) {
        password.pop_back();
    }
    return password;
}

int addServerUser(const Arguments& arguments, Session& session)
{
    // The name is the last word; matches accepts that extra word only because takesName is set for
    // this command.
    const auto& name = arguments.words().back();
    // The connection is opened before reading, so a missing --url is reported before any prompt.
    const auto admin = adminConnection(session);
    const auto password = readPassword(session, name);
    // End of input and an empty line are both refused.
    if (!password || password->empty()) {
        return session.fail("no password on the standard input");
    }
    return reportSetup(session, pg::addUser(*admin, name, *password));
}

struct Command {
    std::vector<std::string_view> words;
    std::vector<std::string_view> options;
    std::function<int(const Arguments&, Session&)> run;
    // Takes one more word after its own: a name.
    bool takesName = false;

    bool matches(const std::vector<std::string>& given) const
    {
        // The word count must be exact, and the command words must match as a prefix. For example,
        // server add-user alice has three words, two plus one for the name, and only the first two
        // are compared.
        return given.size() == words.size() + (takesName ? 1 : 0) &&
               std::equal(words.begin(), words.end(), given.begin());
    }
};

const std::vector<Command>& commands()
{
    using namespace std::placeholders;
    // Built once on first use. The first entry whose words match is run, and its options list is
    // the full set allowed. std::bind fixes the bool argument of handlers that two commands share.
    static const std::vector<Command> commands = {
        {{"faults", "add"},
         {"code", "device", "home", "operation", "scope", "target", "retry-after", "remaining",
          "after-pages", "url"},
         addFault},
        {{"faults", "clear"}, {"id", "url"}, clearFaults},
        {{"faults", "list"}, {"url"}, listFaults},
        {{"offline"}, {"home"}, std::bind(setNetwork, _1, _2, false)},
        {{"online"}, {"home"}, std::bind(setNetwork, _1, _2, true)},
        {{"zone", "delete"},
         {"zone", "user", "container", "url"},
         std::bind(endZone, _1, _2, true)},
        {{"zone", "remove"},
         {"zone", "user", "container", "url"},
         std::bind(endZone, _1, _2, false)},
        {{"tokens", "expire"}, {"user", "container", "url"}, expireTokens},
        {{"quota"}, {"bytes", "user", "container", "url"}, setQuota},
        {{"limits"},
         {"items", "request-bytes", "record-bytes", "default-quota-bytes", "url"},
         limits},
        {{"dump"}, {"url"}, dump},
        {{"account"}, {"home", "status", "user"}, setAccount},
        {{"server", "init"}, {"url"}, initServer},
        {{"server", "add-user"}, {"url"}, addServerUser, true},
    };
    return commands;
}

} // namespace

int runCloudAdmin(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                  std::ostream& err)
{
    try {
        const Arguments parsed(arguments);
        const auto& words = parsed.words();
        const auto command = std::find_if(commands().begin(), commands().end(),
                                          [&](const Command& c) { return c.matches(words); });
        if (command == commands().end()) {
            throw UsageError{words.empty() ? "no command" : "unknown command"};
        }
        // Options are checked only after the command is known, so an unknown command is reported
        // before an unknown option.
        parsed.allow(command->options);
        // The Session takes --url whether or not the handler uses it; commands without url in
        // their list have already rejected it.
        Session session(parsed.text("url"), in, out, err);
        return command->run(parsed, session);
    } catch (const UsageError& error) {
        err << "qm-cloud: " << error.message << "\n" << kAdminUsageText;
        return kAdminUsage;
    }
}

int runCloudAdmin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // An empty input stream: add-user reads nothing and fails, and HiddenTyping stays off because
    // this stream is not std::cin.
    std::istringstream nothing;
    return runCloudAdmin(arguments, nothing, out, err);
}

} // namespace platform::ck
