#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QAction> m_magnifier;
};

} // namespace qm
