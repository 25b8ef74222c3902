#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

namespace qm {

class CRAddView;

// One kind of type a rule may be limited to, the resource or the load types:
// a choice between all types and chosen ones ("resourceSelectMatrix", column
// 0 all, 1 chosen), and a matrix of check cells ("resourceMatrix"), one per
// type, titled in the interface language as the rule's conversions of type
// names expect. Main thread only.
class TypesSection final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { resources, loads };

    explicit TypesSection(Kind kind, QWidget* parent = nullptr);

    // Every type: the choice on all, every cell checked and disabled, the
    // cells shown.
    void chooseAll();
    // A stored rule's types (its names split at ","): none leaves every type;
    // all of them choose every type with the cells hidden; some choose the
    // chosen types with only their cells checked.
    void showStored(const std::vector<std::string>& names);

    // The titles of the checked cells, in the matrix's order.
    std::vector<std::string> checkedTitles() const;
    bool anyChecked() const;

    void setupColors();
    // Hands the form's view the caption it colours.
    void connectAddView(CRAddView& view) const;

signals:
    // The user chose all or chosen types; the cells follow the choice (all
    // checks and disables them, chosen unchecks and enables them).
    void selectClicked();
    // The user checked or unchecked a cell.
    void typeClicked();

private:
    void makeChoice(const QFont& font);
    void makeMatrix(const QFont& font);
    // The choice between all and chosen types was clicked.
    void selectAction();

    Kind m_kind;
    QPointer<QButtonGroup> m_selectMatrix;
    QPointer<QWidget> m_matrix;
    std::vector<QPointer<QCheckBox>> m_cells;
    QPointer<QWidget> m_caption;
};

} // namespace qm
