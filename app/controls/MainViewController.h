#pragma once

#include <QColor>
#include <QWidget>

namespace qm {

class AppController;

// The base of every page: it knows the hub and paints the page with the
// palette's background. It does not follow appearance changes by itself; a
// page re-colours through setupColors(). Main thread only.
class MainViewController : public QWidget {
    Q_OBJECT

public:
    explicit MainViewController(QWidget* parent = nullptr);
    ~MainViewController() override;

    AppController* appController() const { return m_appController; }
    void setAppController(AppController* appController) { m_appController = appController; }

    // Run once the page's widgets exist; the base colours the page.
    virtual void viewDidLoad();
    // Paints the page with the palette's background colour; pages override
    // it to colour their own widgets too.
    virtual void setupColors();

    QColor layerBackgroundColor() const { return m_backgroundColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // For a page that takes an appearance of its own.
    void setLayerBackgroundColor(const QColor& color);

private:
    // The hub outlives every page.
    AppController* m_appController = nullptr;
    QColor m_backgroundColor;
};

} // namespace qm
