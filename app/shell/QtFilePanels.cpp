/*
 * Shows non-native Qt file dialogs for opening and saving, opened window-modal, and turns their
 * result into a PanelResult for the completion. Both panels start in the last folder a panel was
 * answered with, kept in a process-wide static, and update it on acceptance. Each dialog deletes
 * itself on close. The completion runs from its finished signal.
 */
#include "app/shell/QtFilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>

namespace qm {
namespace {

QString nameFilter(const QStringList& allowedFileTypes)
{
    QStringList patterns;
    for (const auto& type : allowedFileTypes) {
        // For example, the types {"json", "txt"} give the filter "*.json *.txt".
        patterns << QStringLiteral("*.") + type;
    }
    return patterns.join(QLatin1Char(' '));
}

// The folder of the last file a panel of the process was answered with.
QString& lastPanelFolder()
{
    static QString folder;
    return folder;
}

// Where a panel opens: the last folder used while it still is one, else the
// user's home (never the process's working folder).
QString panelStartFolder()
{
    const QString& last = lastPanelFolder();
    // A remembered folder that has since been removed falls back to home.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

QFileDialog* makeDialog(QWidget* window, QFileDialog::AcceptMode mode,
                        const QStringList& allowedFileTypes)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("openPanel")
                                                          : QStringLiteral("savePanel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setDirectory(panelStartFolder());
    if (!allowedFileTypes.isEmpty()) {
        dialog->setNameFilter(nameFilter(allowedFileTypes));
    }
    return dialog;
}

// The accessory goes below the file list while the panel is open.
void addAccessory(QFileDialog& dialog, QWidget* accessory)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid) {
        return;
    }
    // A new row past the last one, spanning every column, puts the accessory below the dialog's
    // contents; a dialog without a grid layout gets no accessory.
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    accessory->show();
}

PanelResult panelResult(const QFileDialog& dialog, int result)
{
    const QStringList files = dialog.selectedFiles();
    // A cancelled panel, or one with no selection, gives a default PanelResult and leaves the
    // remembered folder alone.
    if (result != QDialog::Accepted || files.isEmpty()) {
        return {};
    }
    lastPanelFolder() = QFileInfo(files.front()).absolutePath();
    return {kModalResponseOK, files.front(), false};
}

} // namespace

void QtFilePanels::beginOpenPanel(QWidget* window, const OpenPanelOptions& options,
                                  PanelCompletion completion)
{
    QFileDialog* dialog = makeDialog(window, QFileDialog::AcceptOpen, options.allowedFileTypes);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowTitle(options.message);
    QPointer<QWidget> accessory = options.accessoryView;
    // The former parent is remembered so the accessory can be handed back before the self-deleting
    // dialog takes it down too.
    QPointer<QWidget> accessoryParent = accessory ? accessory->parentWidget() : nullptr;
    if (accessory) {
        addAccessory(*dialog, accessory);
    }
    // The dialog is the connection's context, so the lambda cannot run after the dialog is gone.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, accessory, accessoryParent, completion](int result) {
                         if (accessory) {
                             accessory->hide();
                             accessory->setParent(accessoryParent);
                         }
                         completion(panelResult(*dialog, result));
                     });
    dialog->open();
}

void QtFilePanels::beginSavePanel(QWidget* window, const SavePanelOptions& options,
                                  PanelCompletion completion)
{
    QFileDialog* dialog = makeDialog(window, QFileDialog::AcceptSave, options.allowedFileTypes);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.allowedFileTypes.isEmpty()) {
        // The first allowed type is appended to a name typed without a suffix.
        dialog->setDefaultSuffix(options.allowedFileTypes.front());
    }
    dialog->selectFile(options.nameFieldStringValue);
    const QStringList types = options.allowedFileTypes;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, types, completion](int result) {
        PanelResult answer = panelResult(*dialog, result);
        // Only an accepted path goes through savePathWithExtension with the allowed types.
        if (answer.response == kModalResponseOK) {
            answer.path = savePathWithExtension(answer.path, types);
        }
        completion(answer);
    });
    dialog->open();
}

} // namespace qm
