#pragma once

#include <QTableView>

namespace qm {

// A table that Tab navigation reaches only with full keyboard access.
class CustomTableView final : public QTableView {
    Q_OBJECT

public:
    explicit CustomTableView(QWidget* parent = nullptr);
    ~CustomTableView() override;
};

} // namespace qm
