/*
 * Offers a shared file through a popup menu with a save panel and, when xdg-email is found, a mail
 * client. The menu's aboutToHide, the chosen action, the save panel's completion and the mail
 * process's end all lead to finish(), which emits finished at most once. m_chosen tells a
 * dismissed menu from one whose item is still to run, so dismissal alone finishes. Mailed copies
 * are written into per-mail folders under the caches folder and left there for the mail client;
 * each later email sweeps the old ones.
 */
#include "app/shell/SharingServicePicker.h"

#include "app/controls/KeyboardContextMenu.h"
#include "app/controls/MenuToolButton.h"
#include "app/shell/ApplicationLanguage.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/Random.h"
#include "storage/FileHandler.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <system_error>

namespace qm {
namespace {

// A per-mail folder whose last write is older than this is removed by the next email's sweep.
constexpr auto kMailedCopyLifetime = std::chrono::hours(24);

} // namespace

SharingServicePicker::SharingServicePicker(std::filesystem::path sharedFile, FilePanels& panels,
                                           FailureReporter showFailure, QObject* parent)
    : QObject(parent)
    , m_sharedFile(std::move(sharedFile))
    , m_panels(panels)
    , m_showFailure(std::move(showFailure))
{
}

// m_menu is a QPointer: when the anchor already deleted the menu it reads null, and deleting null
// does nothing.
SharingServicePicker::~SharingServicePicker()
{
    delete m_menu;
}

QMenu* SharingServicePicker::menu() const
{
    return m_menu;
}

// QStandardPaths::findExecutable searches PATH and returns an empty string when nothing is found,
// which becomes no program.
std::optional<std::filesystem::path> SharingServicePicker::emailProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(found.toStdString());
}

// An empty path when the caches location cannot be had; callers build on it without checking.
std::filesystem::path SharingServicePicker::mailedCopiesFolder()
{
    const auto caches = FileHandler(FileLocation::caches).path();
    return caches ? *caches / "Shared" : std::filesystem::path();
}

void SharingServicePicker::showRelativeToWidget(QWidget* anchor)
{
    // Kept so the save panel can later be made modal on the anchor's window, and null if the
    // anchor has gone by then.
    m_anchor = anchor;
    // Parented to the anchor, so the menu is deleted with it; the destructor deletes it otherwise.
    m_menu = new QMenu(anchor);
    m_menu->setObjectName(QStringLiteral("shareMenu"));
    auto* save = m_menu->addAction(localized("Save a Copy…"));
    save->setObjectName(QStringLiteral("saveCopy"));
    connect(save, &QAction::triggered, this, [this] {
        // Set before the action's own work, so the deferred check after hiding sees a choice and
        // leaves finishing to saveCopy or email.
        m_chosen = true;
        saveCopy();
    });
    // Whether Email is offered is decided once, when the menu is built.
    if (emailProgram()) {
        auto* mail = m_menu->addAction(localized("Email…"));
        mail->setObjectName(QStringLiteral("email"));
        connect(mail, &QAction::triggered, this, [this] {
            m_chosen = true;
            email();
        });
    }
    // A chosen item triggers after the menu hid; a dismissed menu triggers none.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // A zero timeout runs after the current event is handled, so a triggered action has set
        // m_chosen by the time this checks it.
        QTimer::singleShot(0, this, [this] {
            if (!m_chosen) {
                finish();
            }
        });
    });
    // The anchor's bottom-left corner in screen coordinates, so the menu opens just under it;
    // without an anchor, at the origin.
    const QPoint below = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
    popUpMenu(*m_menu, below, menuOpeningReason(anchor));
}

void SharingServicePicker::saveCopy()
{
    // The panel proposes the shared file's own name, restricted to the quillmere type.
    SavePanelOptions options;
    options.nameFieldStringValue = QString::fromStdString(m_sharedFile.filename().string());
    options.allowedFileTypes = {QStringLiteral("quillmere")};
    m_panels.beginSavePanel(
        m_anchor ? m_anchor->window() : nullptr, options,
        [self = QPointer(this)](const PanelResult& result) {
            if (!self) {
                return;
            }
            if (result.response == kModalResponseOK) {
                // The file is read at answer time, not when the menu was shown, and at most the
                // store's size limit is read.
                const auto data =
                    platform::readFileContents(self->m_sharedFile, platform::kMaxStoreFileSize);
                // The chosen path gets the quillmere extension if the user's name lacks it.
                const auto target = std::filesystem::path(
                    savePathWithExtension(result.path, {QStringLiteral("quillmere")})
                        .toStdString());
                // A failed read and a failed write show the same message, with the target path as
                // detail.
                if (!data || !FileHandler::writeToURL(target, *data, false)) {
                    self->m_showFailure(localized("The file could not be saved."),
                                        QString::fromStdString(target.string()));
                }
            }
            // Runs for every answer, cancel included, so a cancelled panel also ends the picker.
            self->finish();
        });
}

void SharingServicePicker::email()
{
    // Looked up again at choice time rather than reusing what the menu saw.
    const auto program = emailProgram();
    // Sweeping before writing keeps the caches folder from growing with each mail; the new folder
    // is younger than the lifetime and survives.
    sweepMailedCopies();
    // A random numeric folder per mail keeps two copies of the same file name apart.
    const auto folder = mailedCopiesFolder() / std::to_string(platform::random32());
    const bool made = platform::createPrivateFolders(folder);
    const auto copy = folder / m_sharedFile.filename();
    const auto data = platform::readFileContents(m_sharedFile, platform::kMaxStoreFileSize);
    // Any failed step, from a missing program to a failed write, gives one message and ends the
    // picker at once.
    if (!program || !made || !data || !FileHandler::writeToURL(copy, *data, false)) {
        m_showFailure(localized("The mail could not be written."), {});
        finish();
        return;
    }
    // Parented to the picker, so a picker destroyed while xdg-email runs also takes the process
    // object with it.
    auto* process = new QProcess(this);
    process->setProgram(QString::fromStdString(program->string()));
    process->setArguments({QStringLiteral("--attach"), QString::fromStdString(copy.string())});
    // Shared end of the process: logs and reports a failure when asked, schedules the process's
    // deletion and finishes.
    const auto ended = [this, process](bool failed) {
        if (failed) {
            platform::generalLog().error("xdg-email failed");
            m_showFailure(localized("The mail could not be written."), {});
        }
        process->deleteLater();
        finish();
    };
    // A non-zero exit code and a crash both count as failure; Qt emits finished after a crash too.
    connect(process, &QProcess::finished, this, [ended](int code, QProcess::ExitStatus status) {
        ended(code != 0 || status != QProcess::NormalExit);
    });
    connect(process, &QProcess::errorOccurred, this, [ended](QProcess::ProcessError e) {
        // Only FailedToStart is handled here, since the other errors are followed by finished,
        // which already ends the picker.
        if (e == QProcess::FailedToStart) {
            ended(true);
        }
    });
    process->start();
}

void SharingServicePicker::sweepMailedCopies()
{
    std::error_code error;
    const auto folder = mailedCopiesFolder();
    const auto now = std::filesystem::file_time_type::clock::now();
    // With an error code the iterator is empty when the folder is missing or unreadable, so
    // sweeping is skipped quietly.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code timeError;
        const auto written = entry.last_write_time(timeError);
        // An entry whose time cannot be read is kept; removal errors are ignored too.
        if (!timeError && now - written > kMailedCopyLifetime) {
            std::filesystem::remove_all(entry.path(), timeError);
        }
    }
}

void SharingServicePicker::finish()
{
    // Several paths can reach here for one picker, as a process failing to start and then
    // finishing; only the first emits.
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit finished();
}

} // namespace qm
