#pragma once

#include "app/shell/FilePanels.h"

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <optional>

class QMenu;
class QProcess;

namespace qm {

// The share sheet of this desktop: a menu under a button offering "Save a
// Copy…" (a save panel; the copy goes through a temporary file and a rename)
// and, when `xdg-email` is on PATH, "Email…" (`xdg-email --attach COPY`, run
// without a shell; COPY lives in the program's caches, since the mail client
// may read it after xdg-email returned, and copies older than a day are
// swept). `finished` comes once, whatever the outcome: dismissed, saved,
// mailed or failed; the caller then removes its shared file. A failure is
// shown through `showFailure(message, information)`. Main thread only.
class SharingServicePicker final : public QObject {
    Q_OBJECT

public:
    using FailureReporter = std::function<void(const QString& message, const QString& information)>;

    SharingServicePicker(std::filesystem::path sharedFile, FilePanels& panels,
                         FailureReporter showFailure, QObject* parent = nullptr);
    ~SharingServicePicker() override;

    // Pops the menu up under the anchor (its bottom edge); returns at once.
    // Unless the mouse pressed the anchor, it opens as the keyboard's, with
    // its first item current.
    void showRelativeToWidget(QWidget* anchor);
    QMenu* menu() const;

    // `xdg-email` on PATH; none without it.
    static std::optional<std::filesystem::path> emailProgram();
    // The caches folder of the mailed copies.
    static std::filesystem::path mailedCopiesFolder();

signals:
    void finished();

private:
    void saveCopy();
    void email();
    // Removes mailed copies older than a day.
    static void sweepMailedCopies();
    void finish();

    const std::filesystem::path m_sharedFile;
    FilePanels& m_panels;
    const FailureReporter m_showFailure;
    QPointer<QWidget> m_anchor;
    // Owned, but a child of the anchor: gone with it.
    QPointer<QMenu> m_menu;
    bool m_chosen = false;
    bool m_finished = false;
};

} // namespace qm
