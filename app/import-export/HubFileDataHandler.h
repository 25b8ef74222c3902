#pragma once

#include "app/core/FileDataHandler.h"
#include "app/core/LayoutDirection.h"
#include "model/BlockerTypes.h"
#include "platform/xpc/ConnectionError.h"
#include "platform/xpc/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

namespace qm {

class AppController;
class ImportConnection;

// The application's FileDataHandler: exports from the hub's profile store
// through the model's export file, written by FileHandler::writeToURL;
// imports through the import service, one connection per import, merged
// into the hub's stores by ImportMerge. Every import ends exactly once.
class HubFileDataHandler final : public FileDataHandler,
                                 public std::enable_shared_from_this<HubFileDataHandler> {
public:
    // The title of the alert of a failed export, and the reasons it gives.
    static constexpr std::string_view kExportFailedTitle = "The file could not be exported.";
    static constexpr std::string_view kNoProfileReason = "No profile is selected.";
    static constexpr std::string_view kUnknownOptionReason = "The export format is not supported.";
    static constexpr std::string_view kRulesUnreadableReason = "The rules could not be read.";
    static constexpr std::string_view kFolderInTheWayReason =
        "A folder with the same name is in the way.";
    static constexpr std::string_view kWriteFailedReason = "The file could not be written.";

    // The import's alerts and the reasons its failures end with.
    static constexpr std::string_view kInvalidFileTitle = "The file is not a valid Quillmere file.";
    static constexpr std::string_view kInvalidFileText =
        "The file you are trying to import is not a valid Quillmere file. Please verify that "
        "it's a Quillmere file and try again.";
    static constexpr std::string_view kImportFailedTitle = "The file could not be imported.";
    static constexpr std::string_view kProfileGoneReason = "The profile no longer exists.";
    static constexpr std::string_view kImportProfileTitle =
        "Are you sure you want to import the profile?";
    static constexpr std::string_view kImportProfileText =
        "The imported data will be added as a new profile.";
    static constexpr std::string_view kImportRulesTitle =
        "Are you sure you want to import the custom rules?";
    static constexpr std::string_view kImportRulesText =
        "The imported data will be added to the selected profile.";
    // The alert of a rule list some of whose elements are no rules: "%ld"
    // their number; of one element.
    static constexpr std::string_view kRulesLeftOutFormat =
        "%ld rules of the file could not be read and were not imported.";
    static constexpr std::string_view kRuleLeftOutText =
        "One rule of the file could not be read and was not imported.";

    // The bundle's example files.
    static constexpr std::string_view kExamplesFile = "Examples.quillmere";
    static constexpr std::string_view kRightToLeftExamplesFile = "Examples_ar.quillmere";

    // Without a layout direction, the first preferred language decides it.
    static std::shared_ptr<HubFileDataHandler>
    make(std::shared_ptr<AppController> hub,
         std::shared_ptr<const LayoutDirection> layoutDirection = nullptr);

    void setDelegate(std::weak_ptr<FileDataHandlerDelegate> delegate) override;
    void exportData(const std::filesystem::path& url, FileOption fileOption,
                    bool extensionHidden) override;
    [[nodiscard]] bool shareData(const BlockerProfilePtr& profile, const std::filesystem::path& url,
                                 FileOption fileOption, bool extensionHidden) override;
    [[nodiscard]] bool exportCustomRulesData(const std::filesystem::path& url,
                                             const std::vector<CustomRulePtr>& customRules,
                                             bool extensionHidden) override;
    void importData(const std::filesystem::path& url) override;
    void addExamplesToProfile(const BlockerProfilePtr& profile) override;
    void importWebsites(const std::filesystem::path& url,
                        WebsitesCompletion completionHandler) override;

    // The parse request of a classified import, on a global queue: into a
    // new profile (file type 1), else into a copy of `blockerProfile` or,
    // without one, of the selected profile; the merge follows the reply on
    // the connection's queue. A type other than 1, 2 and 3 ends the import.
    void processImport(const std::shared_ptr<ImportConnection>& import, std::int64_t fileType,
                       bool bannerVersion, const BlockerProfilePtr& blockerProfile,
                       bool ignoreImportSetting);
    // The invalid-file alert, on the main queue.
    void showInvalidMessage();
    // The alert of the elements of a rule list that were no rules, on the
    // main queue; none for none.
    void showLeftOutMessage(std::int64_t leftOut);

    // The bundle's example file for the layout.
    static std::filesystem::path examplesURL(bool rightToLeft);

private:
    // The bytes of a file, or the English reason there are none.
    using ExportContent = std::variant<Bytes, std::string_view>;

    HubFileDataHandler(std::shared_ptr<AppController> hub,
                       std::shared_ptr<const LayoutDirection> layoutDirection);

    // The profile with its stored rules in the option's form.
    ExportContent profileContent(const BlockerProfilePtr& profile, FileOption fileOption) const;
    // Started, the content made and written, one end; a failure logged and shown.
    bool runExport(const std::filesystem::path& url, const std::function<ExportContent()>& content,
                   bool extensionHidden);
    static FileOperationEnd write(const std::filesystem::path& url, const Bytes& data,
                                  bool extensionHidden);
    void reportFailure(std::string_view reason);

    // Import steps.
    using ClassifiedHandler = std::function<void(std::int64_t fileType, bool bannerVersion)>;
    std::shared_ptr<ImportConnection> beginImport(const std::filesystem::path& url);
    // Classifies the file; -1 ends the import with the invalid-file alert,
    // any other type goes on with `next`.
    void classify(const std::shared_ptr<ImportConnection>& import, ClassifiedHandler next);
    void confirmImport(const std::shared_ptr<ImportConnection>& import, std::int64_t fileType,
                       bool bannerVersion);
    void mergeReply(const std::shared_ptr<ImportConnection>& import, std::int64_t fileType,
                    const BlockerProfile& target, bool ignoreImportSetting,
                    std::vector<platform::xpc::Value> reply);
    // Ends the import once: the service is let go, then the delegate told.
    void endImport(const std::shared_ptr<ImportConnection>& import, const FileOperationEnd& end);
    // Ends the import as failed with the alert "Import Failed" (the import
    // service failed, or its data could not be stored).
    void endFailed(const std::shared_ptr<ImportConnection>& import);
    void endInvalid(const std::shared_ptr<ImportConnection>& import, bool showAlert);
    // For a connection error: the import ends failed, with the alert.
    std::function<void(platform::xpc::ConnectionError)>
    serviceFailed(const std::shared_ptr<ImportConnection>& import);

    std::shared_ptr<FileDataHandlerDelegate> delegate() const;

    const std::shared_ptr<AppController> m_hub;
    const std::shared_ptr<const LayoutDirection> m_layoutDirection;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<FileDataHandlerDelegate> m_delegate;
};

} // namespace qm
