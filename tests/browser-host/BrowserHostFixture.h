#pragma once

#include "platform/Error.h"
#include "platform/Subprocess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

inline constexpr const char* kContentBlocker =
    "com.kestrelmoor.osx.Quillmere.FilterListSupplierAgent";
inline constexpr const char* kToolbarExtension = "com.kestrelmoor.osx.Quillmere.BrowserToolbarItem";

// Each test gets a fresh home and the tests' helper folder, where the test
// content blocker stands in for the real one.
class BrowserHostFixture : public testing::Test {
protected:
    BrowserHostFixture();
    ~BrowserHostFixture() override;

    // Sets an environment variable until the end of the test; the browser
    // and the extension inherit it.
    void setEnvironment(const std::string& name, const std::optional<std::string>& value);

    // Writes a file in a scratch folder and returns its path.
    std::filesystem::path writeFile(const std::string& name, const std::string& contents);

    // Makes the test content blocker serve this list.
    void serve(const std::filesystem::path& list);

    platform::SubprocessResult runHost(const std::vector<std::string>& arguments);

    // Reloads through the platform interface; checks that the completion came
    // exactly once, on a thread of its own, and returns its error.
    std::optional<platform::Error> reload(const std::string& identifier = kContentBlocker);

    // The applied list as the browser prints it; none without one.
    std::optional<std::string> appliedList();

    ScopedHome m_home;
    TempDir m_scratch;

private:
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
};

} // namespace qmtest
