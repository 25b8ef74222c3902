#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>

namespace qm {

// The application's search fields (the sidebar's and the custom-rule list's),
// which other code recognises by this class: a rounded text field with a
// magnifier and a clear button.
class CustomSearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit CustomSearchField(QWidget* parent = nullptr);
    ~CustomSearchField() override;

    QSize sizeHint() const override;

    // The names screen readers and tool tips give the magnifier and the
    // clear button.
    void setButtonNames(const QString& magnifier, const QString& clear);

    // The panel, its outline and the placeholder text in a light or dark view.
    static QColor panelColor(bool dark);
    static QColor outlineColor(bool dark);
    static QColor placeholderColor(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool inDarkView() const;
    void setupPlaceholderColor();

    QPointer<QAction> m_magnifier;
};

} // namespace qm
