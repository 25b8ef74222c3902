#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/FileOption.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// How a file operation ended.
struct FileOperationEnd {
    enum class Outcome { succeeded, cancelled, failed };

    static FileOperationEnd succeeded() { return {Outcome::succeeded, {}}; }
    static FileOperationEnd cancelled() { return {Outcome::cancelled, {}}; }
    static FileOperationEnd failed(std::string reason)
    {
        return {Outcome::failed, std::move(reason)};
    }

    Outcome outcome = Outcome::succeeded;
    // Why it failed, as the user is told it (localised); empty otherwise.
    std::string reason;

    friend bool operator==(const FileOperationEnd&, const FileOperationEnd&) = default;
};

// Told when a file operation starts and how it ends: fileOperationEnded
// exactly once after each fileOperationStarted. Both come on the thread the
// operation runs on, which may be any; a delegate that touches views moves to
// the main queue itself. Either may be left out.
class FileDataHandlerDelegate {
public:
    virtual ~FileDataHandlerDelegate() = default;
    virtual void fileOperationStarted() {}
    virtual void fileOperationEnded(const FileOperationEnd&) {}
};

// The files that carry profiles and custom rules out of the application and
// into it: what the profile list, the open-file handling and the custom-rule
// editor call. A caller makes one handler per operation and may let it go at
// once; a running operation keeps it. A failed export keeps whatever was at
// the URL, tells the user why in the hub's alert and ends failed with that
// reason. Imports read the chosen file only in the import service.
class FileDataHandler {
public:
    // The lines of a website list, last first; none when it could not be read.
    using WebsitesCompletion = std::function<void(std::optional<std::vector<std::string>>)>;

    virtual ~FileDataHandler() = default;

    // Held weakly.
    virtual void setDelegate(std::weak_ptr<FileDataHandlerDelegate> delegate) = 0;

    // Writes the hub's selected profile, as it is at the call, with its stored
    // custom rules, in the option's form (1 an export file of the profile, 2
    // of its rules, 3 their content-blocker rule list) to the URL; on a global
    // queue, returning at once.
    virtual void exportData(const std::filesystem::path& url, FileOption fileOption,
                            bool extensionHidden) = 0;
    // The same for the given profile, on the caller's thread before returning;
    // whether the file was written.
    [[nodiscard]] virtual bool shareData(const BlockerProfilePtr& profile,
                                         const std::filesystem::path& url, FileOption fileOption,
                                         bool extensionHidden) = 0;
    // The given rules as an export file of rules (option 2), on the caller's
    // thread; whether the file was written.
    [[nodiscard]] virtual bool exportCustomRulesData(const std::filesystem::path& url,
                                                     const std::vector<CustomRulePtr>& customRules,
                                                     bool extensionHidden) = 0;

    // Has the import service classify the file (an export file or a
    // content-blocker rule list), asks the user to confirm, merges it into
    // the stores (a profile file as a new profile, rules into the selected
    // profile) and posts "dataImported"; started and ended through the
    // delegate. Called on the main thread; returns at once.
    virtual void importData(const std::filesystem::path& url) = 0;
    // Imports the bundled example rules into the profile without asking
    // ("Examples_ar" in a right-to-left layout), keeping their names. Main
    // thread; returns at once.
    virtual void addExamplesToProfile(const BlockerProfilePtr& profile) = 0;
    // Reads a website list; the completion runs once on the main queue after
    // the operation ended. Main thread; returns at once.
    virtual void importWebsites(const std::filesystem::path& url,
                                WebsitesCompletion completionHandler) = 0;
};

} // namespace qm
