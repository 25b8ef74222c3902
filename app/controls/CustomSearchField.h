#pragma once

#include <QLineEdit>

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

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm
