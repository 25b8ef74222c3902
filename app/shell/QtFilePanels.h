#pragma once

#include "app/shell/FilePanels.h"

namespace qm {

// The panels as Qt's own file dialogs, opened with open() (never a nested
// event loop), window-modal on the given window. Every panel of the process
// opens in the folder the last one was answered in, at first the user's home.
class QtFilePanels final : public FilePanels {
public:
    void beginOpenPanel(QWidget* window, const OpenPanelOptions& options,
                        PanelCompletion completion) override;
    void beginSavePanel(QWidget* window, const SavePanelOptions& options,
                        PanelCompletion completion) override;
};

} // namespace qm
