#pragma once

#include "app/core/FileDataHandler.h"
#include "model/BlockerTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

namespace qm {

class AppController;

// The application's FileDataHandler: exports from the hub's profile store
// through the model's export file, written by FileHandler::writeToURL.
class HubFileDataHandler final : public FileDataHandler,
                                 public std::enable_shared_from_this<HubFileDataHandler> {
public:
    // The title of the alert of a failed export, and the reasons it gives.
    static constexpr std::string_view kExportFailedTitle = "The file could not be exported.";
    static constexpr std::string_view kNoProfileReason = "No profile is selected.";
    static constexpr std::string_view kUnknownOptionReason = "The export format is not supported.";
    static constexpr std::string_view kFolderInTheWayReason =
        "A folder with the same name is in the way.";
    static constexpr std::string_view kWriteFailedReason = "The file could not be written.";

    static std::shared_ptr<HubFileDataHandler> make(std::shared_ptr<AppController> hub);

    void setDelegate(std::weak_ptr<FileDataHandlerDelegate> delegate) override;
    void exportData(const std::filesystem::path& url, FileOption fileOption,
                    bool extensionHidden) override;
    [[nodiscard]] bool shareData(const BlockerProfilePtr& profile, const std::filesystem::path& url,
                                 FileOption fileOption, bool extensionHidden) override;
    [[nodiscard]] bool exportCustomRulesData(const std::filesystem::path& url,
                                             const std::vector<CustomRulePtr>& customRules,
                                             bool extensionHidden) override;
    // Not built yet: logged, and an import ends failed at once.
    void importData(const std::filesystem::path& url) override;
    void addExamplesToProfile(const BlockerProfilePtr& profile) override;

private:
    // The bytes of a file, or the English reason there are none.
    using ExportContent = std::variant<Bytes, std::string_view>;

    explicit HubFileDataHandler(std::shared_ptr<AppController> hub);

    // The profile with its stored rules in the option's form.
    ExportContent profileContent(const BlockerProfilePtr& profile, FileOption fileOption) const;
    // Started, the content made and written, one end; a failure logged and shown.
    bool runExport(const std::filesystem::path& url, const std::function<ExportContent()>& content,
                   bool extensionHidden);
    static FileOperationEnd write(const std::filesystem::path& url, const Bytes& data,
                                  bool extensionHidden);
    void reportFailure(std::string_view reason);

    std::shared_ptr<FileDataHandlerDelegate> delegate() const;

    const std::shared_ptr<AppController> m_hub;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<FileDataHandlerDelegate> m_delegate;
};

} // namespace qm
