/*
 * Gives the content blocker tests their home. Constructing it makes the bundle identifier the
 * content blocker's, and destroying it restores the main identifier. Static helpers find the group
 * defaults, the group's profiles folder, the blocker's kept rules copy and the bundle's empty
 * list. The text helpers create parent folders before writing and turn an unreadable file into
 * "<missing>", so absence compares like content.
 */
#include "ContentBlockerTestSupport.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"

#include <fstream>

namespace qmtest {

using platform::Bundle;

ContentBlockerHome::ContentBlockerHome()
{
    Bundle::setIdentifier(Bundle::kContentBlockerIdentifier);
}

ContentBlockerHome::~ContentBlockerHome()
{
    Bundle::setIdentifier(Bundle::kMainIdentifier);
}

platform::UserDefaults ContentBlockerHome::groupDefaults()
{
    return *platform::UserDefaults::suiteNamed(Bundle::kGroupIdentifier);
}

std::filesystem::path ContentBlockerHome::profilesFolder()
{
    const auto folder =
        *platform::groupContainer(Bundle::kGroupIdentifier) / qm::kProfilesFolderName;
    // Created on every call, so writeProfileList also works in a fresh home.
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path ContentBlockerHome::rulesCopy()
{
    // Only a path; nothing is created here, so the handler itself must make ".Data".
    return platform::containerDirectory(Bundle::kContentBlockerIdentifier,
                                        platform::StandardDirectory::applicationSupport) /
           ".Data" / "rules.json";
}

void ContentBlockerHome::writeProfileList(const std::string& blockerProfileID,
                                          const std::string& list)
{
    // The file name comes from qm::profileRuleListFileName, so tests do not spell out the naming
    // themselves.
    writeTextFile(profilesFolder() / qm::profileRuleListFileName(blockerProfileID), list);
}

std::string ContentBlockerHome::emptyList()
{
    return readTextFile(Bundle::resourceDirectory() / "empty.json");
}

void writeTextFile(const std::filesystem::path& file, const std::string& contents)
{
    std::filesystem::create_directories(file.parent_path());
    // trunc makes a shorter list leave no tail of a longer one written before.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

std::string readTextFile(const std::filesystem::path& file)
{
    // Limited to kMaxRuleListFileSize; a missing or too large file reads as "<missing>".
    return platform::readFileText(file, platform::kMaxRuleListFileSize).value_or("<missing>");
}

} // namespace qmtest
