// The import side of HubFileDataHandler: files, the examples and website
// lists through the import service.

#include "app/core/AppController.h"
#include "app/core/UnusableRules.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/import-export/ImportConnection.h"
#include "app/import-export/ImportMerge.h"
#include "model/ExportFile.h"
#include "model/FormatSpecifiers.h"
#include "model/Localization.h"
#include "platform/Bundle.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"

namespace qm {
namespace {

using platform::xpc::Value;

// True only for profile, custom-rules and content-blocker-list files, the three types
// processImport can send on to a merge; every other type ends the import as invalid there, with no
// alert.
bool isImportedType(std::int64_t fileType)
{
    return fileType == rawValue(ImportFileType::profile) ||
           fileType == rawValue(ImportFileType::customRules) ||
           fileType == rawValue(ImportFileType::contentBlockerList);
}

// Reads the service's first reply value as lines. A value that is not an array gives nothing,
// which importWebsites hands to its completion as no list; an empty array gives an empty vector
// instead.
std::optional<std::vector<std::string>> websiteLines(const Value& reply)
{
    const auto* array = reply.get<Value::Array>();
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    lines.reserve(array->size());
    for (const auto& line : *array) {
        lines.push_back(*line.get<std::string>()); // the interface allows strings only
    }
    return lines;
}

} // namespace

// The bundled examples file in the resource directory, with the right-to-left variant picked when
// the layout reads right to left.
std::filesystem::path HubFileDataHandler::examplesURL(bool rightToLeft)
{
    return platform::Bundle::resourceDirectory() /
           (rightToLeft ? kRightToLeftExamplesFile : kExamplesFile);
}

// The user picks the file, so after the service classifies it, a confirmation alert comes first.
// The hop to the main queue is needed because confirmImport shows that alert; nothing is processed
// until the user accepts.
void HubFileDataHandler::importData(const std::filesystem::path& url)
{
    const auto import = beginImport(url);
    classify(import,
             [self = shared_from_this(), import](std::int64_t fileType, bool bannerVersion) {
                 platform::mainQueue().async([self, import, fileType, bannerVersion] {
                     self->confirmImport(import, fileType, bannerVersion);
                 });
             });
}

// Unlike importData, no confirmation is asked. Once the examples file is classified, it goes
// straight to processImport on a global queue, into the given profile. ignoreImportSetting is
// true, so the rules keep their names when that profile has no website-list rule.
void HubFileDataHandler::addExamplesToProfile(const BlockerProfilePtr& profile)
{
    const auto import = beginImport(examplesURL(m_layoutDirection->isRightToLeft()));
    classify(import, [self = shared_from_this(), import, profile](std::int64_t fileType,
                                                                  bool bannerVersion) {
        platform::globalQueue().async([self, import, profile, fileType, bannerVersion] {
            self->processImport(import, fileType, bannerVersion, profile, true);
        });
    });
}

void HubFileDataHandler::importWebsites(const std::filesystem::path& url,
                                        WebsitesCompletion completionHandler)
{
    const auto import = beginImport(url);
    // The end and the completion come together on the main queue, whichever
    // of the two handlers runs.
    const auto finish = [self = shared_from_this(), import, completionHandler](
                            FileOperationEnd end, std::optional<std::vector<std::string>> lines) {
        platform::mainQueue().async([self, import, completionHandler, end = std::move(end),
                                     lines = std::move(lines)]() mutable {
            // Only the first of the two handlers gets past this; a later one returns without
            // ending the import again or calling the completion a second time.
            if (!import->claimEnd()) {
                return;
            }
            self->endImport(import, end);
            if (completionHandler) {
                completionHandler(std::move(lines));
            }
        });
    };
    import->connection().send(
        archive_reader::kImportWebsites, {import->fileHandle()},
        [finish](std::vector<Value> reply) {
            // The end counts as succeeded even when the reply is not an array, in which case the
            // completion gets no lines.
            finish(FileOperationEnd::succeeded(), websiteLines(reply.at(0)));
},
        [finish](platform::xpc::ConnectionError error) {
    platform::generalLog().error("Website list import error: " +
                                 std::string(platform::xpc::message(error)));
    // A failed connection ends the import as failed and gives the completion no lines.
    finish(FileOperationEnd::failed(localizedString(kImportFailedTitle)), std::nullopt);
        });
} // namespace qm

// Each import gets its own ImportConnection, whose file is opened now, and the delegate hears that
// an operation started. The matching fileOperationEnded comes from endImport, which each ending
// path reaches behind claimEnd, so the delegate hears it once.
std::shared_ptr<ImportConnection> HubFileDataHandler::beginImport(const std::filesystem::path& url)
{
    auto import = std::make_shared<ImportConnection>(url);
    if (const auto told = delegate()) {
        told->fileOperationStarted();
    }
    return import;
}

// Asks the service for the file's type and banner flag. An invalid file ends here with an alert;
// any other type goes to `next`. A connection error goes to serviceFailed instead.
void HubFileDataHandler::classify(const std::shared_ptr<ImportConnection>& import,
                                  ClassifiedHandler next)
{
    import->connection().send(
        archive_reader::kImportData, {import->fileHandle()},
        [self = shared_from_this(), import, next = std::move(next)](std::vector<Value> reply) {
            // Reply value 0 holds the file type and value 1 the banner flag passed to `next`.
            const auto fileType = *reply.at(0).get<std::int64_t>();
    if (fileType == rawValue(ImportFileType::invalid)) {
        self->endInvalid(import, true);
        return;
    }
    next(fileType, *reply.at(1).get<bool>());
},
        serviceFailed(import));
}

void HubFileDataHandler::confirmImport(const std::shared_ptr<ImportConnection>& import,
                                       std::int64_t fileType, bool bannerVersion)
{
    const bool profileFile = fileType == rawValue(ImportFileType::profile);
    m_hub->alerts().showConfirmAlert(
        AlertStyle::informational,
        localizedString(profileFile ? kImportProfileTitle : kImportRulesTitle),
        localizedString(profileFile ? kImportProfileText : kImportRulesText),
        localizedString("Import"), localizedString("Cancel"),
        [self = shared_from_this(), import, fileType, bannerVersion](ModalResponse response) {
            // Any response but the first button cancels. The import ends as cancelled, with
            // claimEnd keeping a late service error from ending it too.
            if (response != kAlertFirstButtonReturn) {
                if (import->claimEnd()) {
                    self->endImport(import, FileOperationEnd::cancelled());
                }
                return;
            }
            // Accepted imports are processed off the main queue, where the service request and the
            // merge that follows it run.
            platform::globalQueue().async([self, import, fileType, bannerVersion] {
                self->processImport(import, fileType, bannerVersion, nullptr, false);
            });
        });
}

void HubFileDataHandler::processImport(const std::shared_ptr<ImportConnection>& import,
                                       std::int64_t fileType, bool bannerVersion,
                                       const BlockerProfilePtr& blockerProfile,
                                       bool ignoreImportSetting)
{
    if (!isImportedType(fileType)) {
        endInvalid(import, false);
        return;
    }
    std::shared_ptr<const BlockerProfile> target;
    // A profile file gets a freshly generated profile as its target. Other types get a copy of the
    // given profile, or else of the hub's selected one, so the merge works on a snapshot rather
    // than the live object.
    if (fileType == rawValue(ImportFileType::profile)) {
        auto profile = std::make_shared<BlockerProfile>();
        profile->generate();
        target = std::move(profile);
    } else if (const auto given = blockerProfile ? blockerProfile : m_hub->selectedProfile()) {
        target = std::make_shared<BlockerProfile>(given->copy());
    }
    // A rules import with no profile given and none selected, or a target without an identifier,
    // ends as failed with the no-profile reason and sends nothing to the service.
    if (!target || !target->blockerProfileID()) {
        if (import->claimEnd()) {
            endImport(import, FileOperationEnd::failed(localizedString(kNoProfileReason)));
        }
        return;
    }
    // Whether the current browser services admit secure rules; the service receives it with the
    // file handle, profile identifier, type and banner flag.
    const bool safariServices = admitsSecureRules(m_hub->safariServices());
    import->connection().send(
        archive_reader::kProcessData,
        {import->fileHandle(), Value(*target->blockerProfileID()), Value(safariServices),
         Value(fileType), Value(bannerVersion)},
        [self = shared_from_this(), import, fileType, target,
         ignoreImportSetting](std::vector<Value> reply) {
            // The target is held by the handler's capture, so it outlives this call until the
            // reply arrives.
            self->mergeReply(import, fileType, *target, ignoreImportSetting, std::move(reply));
},
        serviceFailed(import));
}

void HubFileDataHandler::mergeReply(const std::shared_ptr<ImportConnection>& import,
                                    std::int64_t fileType, const BlockerProfile& target,
                                    bool ignoreImportSetting,
                                    std::vector<platform::xpc::Value> reply)
{
    // The reply's archives are let go before the merge makes its own.
    auto parsed = importReply(std::move(reply), fileType);
    // A reply that does not fit the file type ends the import as invalid, with an alert.
    if (!parsed) {
        endInvalid(import, true);
        return;
    }
    // The end is claimed before merging, so a service error arriving during the merge cannot end
    // the import a second time.
    if (!import->claimEnd()) {
        return;
    }
    // Copied before the merge takes *parsed by move.
    const auto leftOut = parsed->unreadableElements;
    ImportMerge merge(*m_hub, this);
    const auto outcome =
        fileType == rawValue(ImportFileType::profile)
            ? merge.mergeProfile(target, std::move(*parsed))
            : merge.mergeCustomRules(target, std::move(parsed->customRules), ignoreImportSetting);
    switch (outcome) {
    case ImportMerge::Outcome::merged:
        showLeftOutMessage(leftOut);
        // Rules the merge stored turned off are reported in a separate alert on the main queue,
        // after the left-out count.
        if (auto message = rulesTurnedOffMessage(merge.rulesTurnedOff())) {
            platform::mainQueue().async([hub = m_hub, message = std::move(*message)] {
                hub->alerts().showOkayAlert(message, std::nullopt, nullptr);
            });
        }
        endImport(import, FileOperationEnd::succeeded());
        break;
    case ImportMerge::Outcome::profileGone:
        platform::generalLog().error("Import error: the profile is gone");
        endImport(import, FileOperationEnd::failed(localizedString(kProfileGoneReason)));
        break;
    case ImportMerge::Outcome::storeFailed:
        endFailed(import);
        break;
    }
}

// Takes no claim itself; each caller has already won claimEnd. The connection is invalidated
// before the delegate is told the operation ended.
void HubFileDataHandler::endImport(const std::shared_ptr<ImportConnection>& import,
                                   const FileOperationEnd& end)
{
    import->connection().invalidate();
    if (const auto told = delegate()) {
        told->fileOperationEnded(end);
    }
}

// Claims the end itself. showAlert is false from processImport and true from classify and
// mergeReply.
void HubFileDataHandler::endInvalid(const std::shared_ptr<ImportConnection>& import, bool showAlert)
{
    if (!import->claimEnd()) {
        return;
    }
    platform::generalLog().error("Import error: the file is not valid");
    if (showAlert) {
        showInvalidMessage();
    }
    endImport(import, FileOperationEnd::failed(localizedString(kInvalidFileTitle)));
}

// The one error handler shared by classify and processImport; the first ending wins, and a later
// error only returns.
std::function<void(platform::xpc::ConnectionError)>
HubFileDataHandler::serviceFailed(const std::shared_ptr<ImportConnection>& import)
{
    // The connection keeps its handlers, and with them the import, only
    // until the message is answered.
    return [self = shared_from_this(), import](platform::xpc::ConnectionError error) {
        if (!import->claimEnd()) {
            return;
        }
        platform::generalLog().error("Import error: " + std::string(platform::xpc::message(error)));
        self->endFailed(import);
    };
}

// The alert waits for the main queue while the import ends at once; callers have already claimed
// the end.
void HubFileDataHandler::endFailed(const std::shared_ptr<ImportConnection>& import)
{
    platform::mainQueue().async([self = shared_from_this()] {
        self->m_hub->alerts().showOkayAlert(localizedString(kImportFailedTitle), std::nullopt,
                                            nullptr);
    });
    endImport(import, FileOperationEnd::failed(localizedString(kImportFailedTitle)));
}

// Nothing is shown for zero or less. One uses the singular text; a larger count uses the format
// with its first "%ld" replaced, so 3 becomes "3".
void HubFileDataHandler::showLeftOutMessage(std::int64_t leftOut)
{
    if (leftOut <= 0) {
        return;
    }
    std::string message = localizedString(leftOut == 1 ? kRuleLeftOutText : kRulesLeftOutFormat);
    replaceFirst(message, "%ld", std::to_string(leftOut));
    platform::mainQueue().async([hub = m_hub, message = std::move(message)] {
        hub->alerts().showOkayAlert(message, std::nullopt, nullptr);
    });
}

// The invalid-file alert, queued on the main queue so it can be called from a service reply.
void HubFileDataHandler::showInvalidMessage()
{
    platform::mainQueue().async([hub = m_hub] {
        hub->alerts().showOkayAlert(localizedString(kInvalidFileTitle),
                                    localizedString(kInvalidFileText), nullptr);
    });
}

} // namespace qm
