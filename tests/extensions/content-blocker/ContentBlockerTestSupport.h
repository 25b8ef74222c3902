#pragma once

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace qmtest {

// A fresh home in which the running program is the content blocker.
class ContentBlockerHome {
public:
    ContentBlockerHome();
    ~ContentBlockerHome();
    ContentBlockerHome(const ContentBlockerHome&) = delete;
    ContentBlockerHome& operator=(const ContentBlockerHome&) = delete;

    static platform::UserDefaults groupDefaults();
    // The group's ".Profiles" folder, created.
    static std::filesystem::path profilesFolder();
    // "rules.json" in the content blocker's ".Data".
    static std::filesystem::path rulesCopy();
    static void writeProfileList(const std::string& blockerProfileID, const std::string& list);
    // The bundle's "empty.json".
    static std::string emptyList();

    const std::filesystem::path& path() const { return m_home.path(); }

private:
    ScopedHome m_home;
};

void writeTextFile(const std::filesystem::path& file, const std::string& contents);
// The file's contents; "<missing>" when it cannot be read.
std::string readTextFile(const std::filesystem::path& file);

} // namespace qmtest
