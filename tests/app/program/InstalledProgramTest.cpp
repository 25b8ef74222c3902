/*
 * Installs this build once per suite into a temporary prefix with cmake --install, then starts the
 * installed Quillmere as a real child process and checks what it does from outside: the installed
 * files, URL hand-off through xdg-open, hand-off to an instance already running, and its refusals
 * and exit codes. RunningProgram spawns a long-running program with its standard error in a file,
 * which the tests search for log lines. run() executes a short command to completion under env -i,
 * so only the chosen environment reaches it. Each test gets its own home and XDG folders, and
 * environment() builds the variables that point the program at them.
 */
#include "model/Generator.h"
#include "model/SWSharedCustomRule.h"
#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/SingleInstanceClient.h"
#include "platform/Subprocess.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// POSIX has no header that must declare environ, so it is declared here for programEnvironment to
// read this process's variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The environment of the installed programs: this process's, without the
// build's resource and helper folders (the installed tree has its own) and
// the names left out, with the given values.
std::vector<std::string> programEnvironment(const std::map<std::string, std::string>& values,
                                            const std::set<std::string>& leftOut)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // A variable without '=' counts as a name made of the whole text.
        const auto name = text.substr(0, text.find('='));
        // Names in values are skipped here and appended below, so a given value replaces the
        // inherited one instead of appearing twice.
        if (name != "QUILLMERE_RESOURCES" && name != "QUILLMERE_LIBEXEC" &&
            !values.contains(name) && !leftOut.contains(name)) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : values) {
        environment.push_back(name + "=");
        environment.back() += value;
    }
    return environment;
}

// A program run in the background, its standard error kept in a file.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, fs::path errorFile)
        : m_errorFile(std::move(errorFile))
    {
        // The child's standard input and output go to /dev/null and its standard error to the
        // file, created or truncated with owner-only permissions.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv and envp point into the callers' strings, which stay alive for the whole
        // posix_spawn call.
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        // posix_spawn takes argv[0] as a path and searches no PATH, so the first argument must
        // name the program's file.
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram()
    {
        // Only a child not yet reaped is killed and waited for, so a process ID already freed by
        // an earlier waitpid is not signalled.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    void signal(int number) { ::kill(m_pid, number); }

    // The exit status, or none when it still runs after the time.
    std::optional<int> waitForExit(std::chrono::milliseconds time)
    {
        const auto deadline = Clock::now() + time;
        // Polls every 20 ms without blocking; once a status is kept, later calls return it without
        // waiting again.
        while (!m_status && Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // A normal exit keeps its code; a death by signal becomes 128 plus the signal
                // number, as a shell reports it: SIGKILL (9) gives 137.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return m_status;
    }

    std::string errors() const
    {
        // The whole standard error written so far, or an empty string when the file can't be read.
        return platform::readFileText(m_errorFile, platform::kMaxSmallFileSize).value_or("");
    }

private:
    fs::path m_errorFile;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds time)
{
    const auto deadline = Clock::now() + time;
    // The condition is tried before the deadline, so one already true returns true at once; the
    // last sleep can carry the wait up to 50 ms past the time.
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// This build installed into a temporary prefix, once for the suite.
class InstalledProgramTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The prefix lives on the heap for the whole suite and is deleted in TearDownTestSuite, so
        // the tree is installed only once.
        s_prefix = new qmtest::TempDir;
        const auto install = platform::runSubprocess(
            {QM_CMAKE_COMMAND, "--install", QM_BUILD_DIR, "--prefix", s_prefix->path().string()},
            {std::chrono::minutes(5)});
        // The outcome is kept instead of asserted here, so every test of the suite fails in SetUp
        // with the same message when the install failed.
        s_installed = install.succeeded();
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_installed) << "cmake --install failed";
        qm::Generator::setUpDigest();
    }

    static fs::path prefix() { return s_prefix->path(); }
    static fs::path program() { return prefix() / "bin" / "Quillmere"; }

    // The programs of the installed tree, run offscreen and logging at debug
    // level, in this test's home and XDG folders; with the values given and
    // without the names left out.
    std::vector<std::string> environment(const std::map<std::string, std::string>& values = {},
                                         const std::set<std::string>& leftOut = {}) const
    {
        // Values given by the caller replace these defaults and names left out drop them; the XDG
        // folders sit in this test's m_xdg, and XDG_DATA_DIRS puts the installed share first so
        // its desktop entry and MIME data are found.
        std::map<std::string, std::string> all{
            {"QT_QPA_PLATFORM", "offscreen"},
            {"QUILLMERE_LOG_LEVEL", "debug"},
            {"LSAN_OPTIONS", "suppressions=" QM_QT_LEAK_SUPPRESSIONS},
            {"XDG_DATA_HOME", (m_xdg.path() / "data").string()},
            {"XDG_CONFIG_HOME", (m_xdg.path() / "config").string()},
            {"XDG_DATA_DIRS", (prefix() / "share").string() + ":/usr/share"},
            {"XDG_RUNTIME_DIR", (m_xdg.path() / "runtime").string()},
            // xdg-open hands URLs to their desktop entry only with a display.
            {"DISPLAY", ":none"},
        };
        for (const auto& [name, value] : values) {
            all[name] = value;
        }
        for (const auto& name : leftOut) {
            all.erase(name);
        }
        // leftOut is passed on as well, so each such name is also dropped from what this process's
        // environment would hand down.
        return programEnvironment(all, leftOut);
    }

    // The program on the home, started and listening on the socket it
    // recorded there.
    std::unique_ptr<RunningProgram> start(std::vector<std::string> arguments = {},
                                          const std::vector<std::string>& environment = {},
                                          const fs::path& home = platform::dataRoot())
    {
        // The program's path becomes argv[0]; an empty environment means the default one from
        // environment().
        arguments.insert(arguments.begin(), program().string());
        auto running = std::make_unique<RunningProgram>(
            arguments, environment.empty() ? this->environment() : environment,
            m_xdg.path() / "Quillmere.stderr");
        // The program counts as started once the socket it recorded under the home exists; the
        // wait lasts up to 60 s, and on a timeout the program's errors go into the failure message
        // and the program is still returned.
        EXPECT_TRUE(waitFor(
            [&home] {
                const auto socket = platform::recordedInstanceSocket(home);
                return socket && fs::exists(*socket);
            },
            60s))
            << running->errors();
        return running;
    }

    platform::SubprocessResult run(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment = {})
    {
        // env -i clears the inherited environment, so the command sees exactly the entries placed
        // before its arguments.
        std::vector<std::string> command{"/usr/bin/env", "-i"};
        for (const auto& entry : environment.empty() ? this->environment() : environment) {
            command.push_back(entry);
        }
        command.insert(command.end(), arguments.begin(), arguments.end());
        return platform::runSubprocess(command, {std::chrono::minutes(2)});
    }

    // Clean means the program exited with status 0 within the time and LeakSanitizer wrote no
    // report to its standard error.
    static void expectCleanExit(RunningProgram& running, std::chrono::milliseconds time)
    {
        const auto status = running.waitForExit(time);
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 0) << running.errors();
        EXPECT_EQ(running.errors().find("LeakSanitizer"), std::string::npos) << running.errors();
    }

    // The program's data: each test starts it on a home of its own.
    qmtest::ScopedHome m_home;
    // Per-test folder holding the XDG data, config and runtime folders and the programs' standard
    // error files.
    qmtest::TempDir m_xdg;

private:
    static inline qmtest::TempDir* s_prefix = nullptr;
    static inline bool s_installed = false;
};

TEST_F(InstalledProgramTest, TheInstalledTreeHasTheBundlesShapeAndNamesItsProgram)
{
    // Paths relative to the prefix that the installed tree must contain: the program, its helper
    // executables, resources, MIME data and icon.
    for (const auto* file :
         {"bin/Quillmere", "libexec/quillmere/FilterListSupplierAgent",
          "libexec/quillmere/quillmere-browser-host", "share/quillmere/resources/empty.json",
          "share/quillmere/resources/rules",
          "share/quillmere/resources/translations/quillmere_ar.qm",
          "share/quillmere/resources/images/at_blocker.svg", "share/mime/packages/quillmere.xml",
          "share/icons/hicolor/scalable/apps/quillmere.svg"}) {
        EXPECT_TRUE(fs::exists(prefix() / file)) << file;
    }
    const auto entry = prefix() / "share/applications/quillmere.desktop";
    const auto text = platform::readFileText(entry, platform::kMaxSmallFileSize).value_or("");
    // The desktop entry must start the installed program by its absolute path with %u, the single
    // URL argument.
    EXPECT_NE(text.find("Exec=" + program().string() + " %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/quillmere;application/x-quillmere;"),
              std::string::npos);
    // Validation runs only where desktop-file-validate is installed.
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const auto validation =
            platform::runSubprocess({"/usr/bin/desktop-file-validate", entry.string()});
        EXPECT_TRUE(validation.succeeded()) << validation.output;
    }
}

// The toolbar extension opens "quillmere://status" after it left a website
// rule pending; the running program takes it over.
TEST_F(InstalledProgramTest, XdgOpenOfAnApplicationURLReachesTheRunningProgram)
{
    if (!fs::exists("/usr/bin/xdg-open") || !fs::exists("/usr/bin/xdg-mime")) {
        GTEST_SKIP() << "xdg-utils is not installed (scripts/setup installs it)";
    }
    // Run with the test's environment, so xdg-mime records the scheme handler under this test's
    // XDG_CONFIG_HOME.
    const auto handler =
        run({"/usr/bin/xdg-mime", "default", "quillmere.desktop", "x-scheme-handler/quillmere"});
    ASSERT_TRUE(handler.succeeded()) << handler.description();
    auto running = start();
    // A website rule left pending in the shared database for the default profile.
    qm::SWSharedCustomRule row;
    row.setRuleID("pending");
    row.setAction(qm::BlockerAction::blockWebsites);
    row.setBlockerProfileID("defaultProfile");
    row.setDomains("ads.example");
    ASSERT_TRUE(qm::SWSharedDatabase().addSharedCustomRulesDetails({row}));

    const auto opened = run({"/usr/bin/xdg-open", "quillmere://status"});
    EXPECT_TRUE(opened.succeeded()) << opened.description();

    const auto ruleID =
        qm::Generator::customRuleID(qm::BlockerAction::blockWebsites, "defaultProfile");
    // Done when the data database holds the rule under its generated ID with the pending domain
    // and no shared rules remain.
    EXPECT_TRUE(waitFor(
        [&ruleID] {
            const auto rule = qm::SWDataDatabase().getCustomRule(ruleID).value();
            const auto pending = qm::SWSharedDatabase().getSharedCustomRules();
            return rule && rule->domains() == "ads.example" && pending && pending->empty();
        },
        60s))
        << running->errors();
    running->signal(SIGTERM);
    expectCleanExit(*running, 30s);
}

TEST_F(InstalledProgramTest, ASecondLaunchEndsAtOnceAndBringsTheWindowForward)
{
    auto running = start();

    // The second launch runs to completion; it must exit successfully while the first logs that it
    // raised its window.
    const auto second = run({program().string()});

    EXPECT_TRUE(second.succeeded()) << second.description();
    EXPECT_TRUE(waitFor(
        [&running] {
            return running->errors().find("The main window was brought forward") !=
                   std::string::npos;
        },
        30s));
    running->signal(SIGTERM);
    expectCleanExit(*running, 30s);
}

// One launch given a runtime folder and one without, on the same data: the
// lock in the home makes the second hand over to the first.
TEST_F(InstalledProgramTest, ALaunchWithAnotherRuntimeFolderReachesTheProgramOnTheSameData)
{
    // The data where a desktop keeps them, so that the socket follows XDG_RUNTIME_DIR.
    const auto home = m_xdg.path() / "data" / "quillmere";
    // QUILLMERE_HOME is left out so the program finds its data through XDG_DATA_HOME, and start()
    // waits for the socket recorded in that home.
    auto running = start({}, environment({}, {"QUILLMERE_HOME"}), home);

    // The second launch also lacks XDG_RUNTIME_DIR, yet must reach the first through the same
    // home.
    const auto second =
        run({program().string()}, environment({}, {"QUILLMERE_HOME", "XDG_RUNTIME_DIR"}));

    EXPECT_TRUE(second.succeeded()) << second.description();
    EXPECT_TRUE(waitFor(
        [&running] {
            return running->errors().find("The main window was brought forward") !=
                   std::string::npos;
        },
        30s));
    // The socket itself stays where the first launch's XDG_RUNTIME_DIR put it.
    EXPECT_EQ(platform::recordedInstanceSocket(home)->parent_path(),
              m_xdg.path() / "runtime" / "quillmere");
    running->signal(SIGTERM);
    expectCleanExit(*running, 30s);
}

TEST_F(InstalledProgramTest, ASecondLaunchWithAnOverlongURLSaysThatItIsTooLong)
{
    auto running = start();

    RunningProgram second({program().string(), "quillmere://" + std::string(20'000, 'x')},
                          environment(), m_xdg.path() / "second.stderr");

    EXPECT_EQ(second.waitForExit(60s), 1);
    EXPECT_NE(
        second.errors().find("Quillmere: the URL is too long to hand to the running Quillmere."),
        std::string::npos)
        << second.errors();
    running->signal(SIGTERM);
    expectCleanExit(*running, 30s);
}

// A home in a folder others can write to may hold what they planted: the
// program says so and keeps nothing there.
TEST_F(InstalledProgramTest, AHomeOthersCanWriteToIsRefusedWithAClearError)
{
    // A temporary folder made writable by every user (0777) and given as QUILLMERE_HOME.
    qmtest::TempDir shared;
    ::chmod(shared.path().c_str(), 0777);

    RunningProgram refused({program().string()},
                           environment({{"QUILLMERE_HOME", shared.path().string()}}),
                           m_xdg.path() / "refused.stderr");

    EXPECT_EQ(refused.waitForExit(60s), 1);
    // The message names the folder twice: as the home it can't use and as the path found writable
    // by others.
    EXPECT_NE(refused.errors().find("Quillmere: cannot keep its data in " + shared.path().string() +
                                    ": " + shared.path().string() +
                                    ": other users can write to it."),
              std::string::npos)
        << refused.errors();
    EXPECT_TRUE(fs::is_empty(shared.path()));
}

// An X display string that no server answers at: no socket and no lock of one.
std::string displayWithoutServer()
{
    // Tries :990, :991 and so on, and takes the first number with neither an X socket in
    // /tmp/.X11-unix nor a lock file in /tmp.
    for (int number = 990;; ++number) {
        const auto suffix = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + suffix) && !fs::exists("/tmp/.X" + suffix + "-lock")) {
            return ":" + suffix;
        }
    }
}

// Without a display it can open, the program says which one it tried and
// exits 1, as the browser window does, instead of aborting with a core.
TEST_F(InstalledProgramTest, WithoutADisplayItSaysWhichOneItTriedAndExitsOne)
{
    const std::string noServer = displayWithoutServer();
    // Session variables: those a case doesn't set are left out of the program's environment, the
    // defaults QT_QPA_PLATFORM and DISPLAY included.
    const std::set<std::string> sessionNames{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                             "WAYLAND_SOCKET", "XDG_SESSION_TYPE"};
    // Each case: a label for failure messages, the session values given, and the display text the
    // error must name.
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
        std::string tried;
    } cases[] = {
        {"no DISPLAY", {}, "an X display (DISPLAY is not set)"},
        {"a DISPLAY no server answers at",
         {{"DISPLAY", noServer}},
         "the X display \"" + noServer + "\""},
        {"a Wayland session without its compositor",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "quillmere-none"}},
         "the Wayland display \"quillmere-none\" or an X display (DISPLAY is not set)"},
        {"Wayland asked for and a DISPLAY no server answers at",
         {{"QT_QPA_PLATFORM", "wayland"},
          {"WAYLAND_DISPLAY", "quillmere-none"},
          {"DISPLAY", noServer}},
         "the Wayland display \"quillmere-none\""},
    };
    for (const auto& c : cases) {
        std::set<std::string> leftOut;
        // The no-DISPLAY case sets none, so all five names are left out; the last case sets three,
        // leaving WAYLAND_SOCKET and XDG_SESSION_TYPE out.
        std::ranges::copy_if(sessionNames, std::inserter(leftOut, leftOut.end()),
                             [&c](const std::string& name) { return !c.values.contains(name); });
        // Every case writes the same error file; the spawn truncates it, so each case reads only
        // its own run.
        RunningProgram refused({program().string()}, environment(c.values, leftOut),
                               m_xdg.path() / "refused.stderr");

        EXPECT_EQ(refused.waitForExit(60s), 1) << c.name << ": " << refused.errors();
        EXPECT_NE(refused.errors().find("Quillmere: cannot open " + c.tried +
                                        "; Quillmere needs a graphical display (set DISPLAY, "
                                        "or run it under xvfb-run).\n"),
                  std::string::npos)
            << c.name << ": " << refused.errors();
        // A refused start must record no instance socket in the data root.
        EXPECT_FALSE(platform::recordedInstanceSocket(platform::dataRoot())) << c.name;
    }
}

// The quit lets the reload that a URL command started finish within its ten
// seconds (a machine too busy to finish it by then drops it: the quit still
// ends then), and leaves the rows, the list and the state in place.
TEST_F(InstalledProgramTest, AQuitWithAReloadWaitingEndsOnceTheReloadIsDone)
{
    // The activate URL on the command line starts a blocker reload; the quit is sent only after
    // its log line shows it is under way.
    auto running = start({"quillmere://activate"});
    ASSERT_TRUE(waitFor(
        [&running] { return running->errors().find("Reloadingggg blocker") != std::string::npos; },
        60s))
        << running->errors();

    const auto quit = Clock::now();
    running->signal(SIGTERM);
    expectCleanExit(*running, 60s);

    // The jobs' ten seconds, and the leak check and the state's save after them.
    EXPECT_LT(Clock::now() - quit, 20s);
    const auto errors = running->errors();
    // This log line means the quit gave up on the reload; the list comparison below is then
    // skipped, but the files must still exist.
    const bool dropped = errors.find("Quit left rule jobs unfinished") != std::string::npos;
    // The profile's data and the list it unarchived live in the group container's .Profiles
    // folder.
    const auto group = *platform::groupContainer(platform::Bundle::kGroupIdentifier);
    EXPECT_TRUE(fs::exists(group / ".Profiles" / "profile_defaultProfile_data"));
    const auto list = platform::readFileText(
        group / ".Profiles" / "profile_defaultProfile_unarchive.json", platform::kMaxSmallFileSize);
    ASSERT_TRUE(list);
    if (!dropped) {
        EXPECT_NE(errors.find("Content blocker LOADED"), std::string::npos) << errors;
        // The browser host's applied-list output for the content blocker must equal the unarchived
        // list exactly.
        const auto applied = platform::runSubprocess(
            {(prefix() / "libexec/quillmere/quillmere-browser-host").string(), "applied-list",
             std::string(platform::Bundle::kContentBlockerIdentifier)});
        EXPECT_EQ(applied.output, *list);
    }
    // The saved state file in the main container's documents folder must remain after the quit.
    EXPECT_TRUE(fs::exists(platform::containerDirectory(platform::Bundle::kMainIdentifier,
                                                        platform::StandardDirectory::documents) /
                           ".Data" / "state"));
}

} // namespace
