#pragma once

#include "app/core/AlertPresenter.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace qm {

// What a closed panel answers: the platform's OK (1) or Cancel (0), the file
// chosen, and whether the name's extension is hidden (never, here).
inline constexpr ModalResponse kModalResponseCancel = 0;
inline constexpr ModalResponse kModalResponseOK = 1;

struct PanelResult {
    ModalResponse response = kModalResponseCancel;
    QString path;
    bool extensionHidden = false;
};

using PanelCompletion = std::function<void(const PanelResult&)>;

struct OpenPanelOptions {
    QString message;
    // Extensions without the dot ("quillmere"); none allows every file.
    QStringList allowedFileTypes;
    // Shown below the file list while the panel is open, then handed back to
    // its parent; not owned.
    QWidget* accessoryView = nullptr;
};

struct SavePanelOptions {
    QString nameFieldStringValue;
    QStringList allowedFileTypes;
};

// The open and save panels, shown as sheets on a window. Each returns at once
// and calls the completion once on the main thread when the panel closes.
class FilePanels {
public:
    virtual ~FilePanels() = default;
    virtual void beginOpenPanel(QWidget* window, const OpenPanelOptions& options,
                                PanelCompletion completion) = 0;
    virtual void beginSavePanel(QWidget* window, const SavePanelOptions& options,
                                PanelCompletion completion) = 0;
};

// The chosen save path, with the first allowed extension added when its name
// ends in none of the allowed ones.
QString savePathWithExtension(const QString& path, const QStringList& allowedFileTypes);

} // namespace qm
