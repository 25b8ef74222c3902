#include "BrowserHostFixture.h"

#include "platform/safari/SFContentBlockerManager.h"
#include "support/CompletionRecorder.h"

#include <fstream>

namespace qmtest {

BrowserHostFixture::BrowserHostFixture()
{
    // The host and the extension are looked up through this variable, so they resolve to the test
    // builds.
    setEnvironment("QUILLMERE_LIBEXEC", QM_TEST_LIBEXEC_DIR);
}

BrowserHostFixture::~BrowserHostFixture()
{
    // Settings are undone newest first, so a name set more than once, as serve does on each call,
    // is unwound in the reverse order of setting.
    while (!m_environment.empty()) {
        m_environment.pop_back();
    }
}

void BrowserHostFixture::setEnvironment(const std::string& name,
                                        const std::optional<std::string>& value)
{
    // Setting a name again stacks a new holder and does not replace the earlier one; all of them
    // live until the destructor.
    m_environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
}

std::filesystem::path BrowserHostFixture::writeFile(const std::string& name,
                                                    const std::string& contents)
{
    const auto file = m_scratch.path() / name;
    // Binary mode writes the contents byte for byte, with no newline translation.
    std::ofstream(file, std::ios::binary) << contents;
    return file;
}

void BrowserHostFixture::serve(const std::filesystem::path& list)
{
    setEnvironment("QMTEST_EXTENSION_BEHAVIOUR", "serve");
    setEnvironment("QMTEST_EXTENSION_LIST", list.string());
}

platform::SubprocessResult BrowserHostFixture::runHost(const std::vector<std::string>& arguments)
{
    // The host is always taken from the test helper folder, even after a test has pointed
    // QUILLMERE_LIBEXEC somewhere else.
    std::vector<std::string> command{std::string(QM_TEST_LIBEXEC_DIR) + "/quillmere-browser-host"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return platform::runSubprocess(command);
}

std::optional<platform::Error> BrowserHostFixture::reload(const std::string& identifier)
{
    CompletionRecorder<std::optional<platform::Error>> completion;
    platform::SFContentBlockerManager::reloadContentBlockerWithIdentifier(identifier,
                                                                          completion.handler());
    // A completion that never comes, comes twice, or comes on the test's own thread each fails the
    // test here, and the error is still returned.
    EXPECT_TRUE(completion.waitForCall());
    EXPECT_EQ(completion.callCount(), 1);
    EXPECT_NE(completion.callingThread(), std::this_thread::get_id());
    return std::get<0>(completion.arguments());
}

std::optional<std::string> BrowserHostFixture::appliedList()
{
    auto run = runHost({"applied-list", kContentBlocker});
    // A failed host run is read as no applied list, so tests compare against nullopt when nothing
    // was applied.
    if (!run.succeeded()) {
        return std::nullopt;
    }
    return std::move(run.output);
}

} // namespace qmtest
