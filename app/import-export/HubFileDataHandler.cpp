/*
 * Runs exports for the file-data handler: the content is built (a profile with its stored rules,
 * or a set of custom rules) and written to the target, and the delegate is told of the start and
 * of one end. A failure is logged in English, shown as a localized alert on the main queue and
 * passed to the delegate localized. The delegate is a weak pointer behind a mutex because exports
 * run on global-queue threads as well as on the caller's.
 */
#include "app/import-export/HubFileDataHandler.h"

#include "app/core/AppController.h"
#include "model/ExportFile.h"
#include "model/Localization.h"
#include "platform/FileContents.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "storage/FileHandler.h"
#include "storage/SWDataDatabase.h"

#include <system_error>

namespace qm {

// Without a given layout direction, the language-based one is used.
HubFileDataHandler::HubFileDataHandler(std::shared_ptr<AppController> hub,
                                       std::shared_ptr<const LayoutDirection> layoutDirection)
    : m_hub(std::move(hub))
    , m_layoutDirection(layoutDirection ? std::move(layoutDirection)
                                        : std::make_shared<LanguageLayoutDirection>())
{
}

std::shared_ptr<HubFileDataHandler>
HubFileDataHandler::make(std::shared_ptr<AppController> hub,
                         std::shared_ptr<const LayoutDirection> layoutDirection)
{
    // Plain new because the constructor is private; the handler must live in a shared_ptr for
    // shared_from_this to work.
    return std::shared_ptr<HubFileDataHandler>(
        new HubFileDataHandler(std::move(hub), std::move(layoutDirection)));
}

void HubFileDataHandler::setDelegate(std::weak_ptr<FileDataHandlerDelegate> delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<FileDataHandlerDelegate> HubFileDataHandler::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    // Null once the delegate is gone, so every telling is then skipped.
    return m_delegate.lock();
}

void HubFileDataHandler::exportData(const std::filesystem::path& url, FileOption fileOption,
                                    bool extensionHidden)
{
    // The copy is taken here, on the thread that owns the selection, so the
    // file holds the profile as it was when the user asked.
    const auto selected = m_hub->selectedProfile();
    // No selection gives a null copy, which profileContent turns into the no-profile reason.
    auto profile = selected ? std::make_shared<BlockerProfile>(selected->copy()) : nullptr;
    // The captured self keeps the handler alive until the global-queue job ends; its result has no
    // caller to return to.
    platform::globalQueue().async([self = shared_from_this(), url, fileOption, extensionHidden,
                                   profile = std::move(profile)] {
        (void)self->runExport(
            url, [&] { return self->profileContent(profile, fileOption); }, extensionHidden);
    });
}

bool HubFileDataHandler::shareData(const BlockerProfilePtr& profile,
                                   const std::filesystem::path& url, FileOption fileOption,
                                   bool extensionHidden)
{
    // Unlike exportData, this runs on the caller's thread and returns whether the file was
    // written.
    return runExport(
        url, [&] { return profileContent(profile, fileOption); }, extensionHidden);
}

bool HubFileDataHandler::exportCustomRulesData(const std::filesystem::path& url,
                                               const std::vector<CustomRulePtr>& customRules,
                                               bool extensionHidden)
{
    return runExport(
        url, [&] { return ExportContent(ExportFile::customRulesFile(customRules)); },
        extensionHidden);
}

HubFileDataHandler::ExportContent
HubFileDataHandler::profileContent(const BlockerProfilePtr& profile, FileOption fileOption) const
{
    // A profile without an ID has no stored rules to read.
    if (!profile || !profile->blockerProfileID()) {
        return kNoProfileReason;
    }
    // A busy or damaged store must not end as a file without the rules.
    const auto rules = m_hub->database().getCustomRules(*profile->blockerProfileID());
    if (!rules) {
        return kRulesUnreadableReason;
    }
    // No data means the option has no file form.
    auto data = ExportFile::fileData(fileOption, *profile, *rules);
    if (!data) {
        return kUnknownOptionReason;
    }
    return std::move(*data);
}

bool HubFileDataHandler::runExport(const std::filesystem::path& url,
                                   const std::function<ExportContent()>& content,
                                   bool extensionHidden)
{
    // Looked up again at the end, since the delegate can go away while the content is made.
    if (const auto told = delegate()) {
        told->fileOperationStarted();
    }
    const auto made = content();
    auto end = std::holds_alternative<Bytes>(made)
                   ? write(url, std::get<Bytes>(made), extensionHidden)
                   : FileOperationEnd::failed(std::string(std::get<std::string_view>(made)));
    // The English reason is reported first, then replaced by its localized form for the delegate.
    if (end.outcome == FileOperationEnd::Outcome::failed) {
        reportFailure(end.reason);
        end.reason = localizedString(end.reason);
    }
    if (const auto told = delegate()) {
        told->fileOperationEnded(end);
    }
    return end.outcome == FileOperationEnd::Outcome::succeeded;
}

FileOperationEnd HubFileDataHandler::write(const std::filesystem::path& url, const Bytes& data,
                                           bool extensionHidden)
{
    // What exports killed before their rename left in this folder.
    platform::removeStaleTemporariesOf(url.parent_path(), [&url](std::string_view target) {
        // Leftover temporaries that target this file or any export file are removed before
        // writing.
        return target == url.filename().native() || target.ends_with(ExportFile::kFileExtension);
    });
    if (FileHandler::writeToURL(url, data, extensionHidden)) {
        return FileOperationEnd::succeeded();
    }
    // On an error, is_directory reports false, so the plain write-failed reason is given.
    std::error_code ignored;
    return FileOperationEnd::failed(std::string(
        std::filesystem::is_directory(url, ignored) ? kFolderInTheWayReason : kWriteFailedReason));
}

void HubFileDataHandler::reportFailure(std::string_view reason)
{
    platform::generalLog().error("FileDataHandler export error: " + std::string(reason));
    // The reason is copied because runExport overwrites end.reason with its localized form right
    // after this call.
    platform::mainQueue().async([hub = m_hub, reason = std::string(reason)] {
        hub->alerts().showOkayAlert(localizedString(kExportFailedTitle), localizedString(reason),
                                    nullptr);
    });
}

} // namespace qm
