#pragma once

#include "app/controls/PageHub.h"

#include <QColor>
#include <QWidget>

namespace qm {

// The base of every page: it reaches the hub (appController(), set by the
// page from the hub it is made with) and paints the page with the palette's
// background. Once a page has taken its colours (setupColors()), it takes them
// again on every change of the application's appearance. Main thread only.
class MainViewController : public QWidget {
    Q_OBJECT

public:
    explicit MainViewController(QWidget* parent = nullptr);
    ~MainViewController() override;

    // Run once the page's widgets exist; the base colours the page.
    virtual void viewDidLoad();
    // Paints the page with the palette's background colour; pages override
    // it to colour their own widgets too.
    virtual void setupColors();

    QColor layerBackgroundColor() const { return m_backgroundColor; }

    // The hub of the page's window; none for a page that asks nothing of it.
    PageHub* appController() const { return m_appController; }
    void setAppController(PageHub* appController) { m_appController = appController; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // For a page that takes an appearance of its own.
    void setLayerBackgroundColor(const QColor& color);

private:
    QColor m_backgroundColor;
    PageHub* m_appController = nullptr;
};

} // namespace qm
