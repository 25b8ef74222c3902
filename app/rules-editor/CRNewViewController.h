#pragma once

#include "app/controls/MainViewController.h"

#include <QString>

namespace qm {

// What a CRNewViewController tells the controller that shows it: nothing yet.
class CRNewViewControllerDelegate {
protected:
    ~CRNewViewControllerDelegate() = default;
};

// A small page of the custom-rule editor that always takes the light
// appearance, whatever the application's: its palette and background are
// the light ones. Nothing in the editor shows it. Main thread only.
class CRNewViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit CRNewViewController(QWidget* parent = nullptr);
    ~CRNewViewController() override;

    // The controller that shows the page, which outlives it; none tells nobody.
    CRNewViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CRNewViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The appearance the page takes: the light one (aqua).
    QString viewAppearance() const;

    void setupColors() override;

private:
    CRNewViewControllerDelegate* m_delegate = nullptr;
};

} // namespace qm
