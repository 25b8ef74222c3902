#pragma once

#include "app/controls/MainViewController.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

class PreferencesHub;

// The Built-in Rules page of the preferences: a check box per selectable rule
// language in a grid of four columns, and a reset. A change is stored in the
// preference "languages" and saved, and the hub recompiles the rules that
// depend on the languages. Below macOS 11.5 a click is refused with an alert
// and undone. Main thread only.
class PreferenceRulesViewController final : public MainViewController {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;

    // The grid's rows of language codes.
    static const std::vector<std::vector<std::string_view>>& data();
    // The code of a check box's tag (column + 4 x row); none outside the grid.
    static std::optional<std::string_view> languageCodeForTag(int tag);

    explicit PreferenceRulesViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceRulesViewController() override;

    QGridLayout* gridView() const { return m_gridView; }
    // The check box of a tag; none outside the grid.
    QCheckBox* checkBoxWithTag(int tag) const;
    QPushButton* resetButton() const { return m_resetButton; }

    // Every check box shows its stored language switch.
    void setupGrid();
    // A check box was clicked and shows its new state.
    void buttonAction(QCheckBox* sender);
    void resetLanguagesAction();

private:
    void buildView();
    // Every check box, in tag order.
    std::vector<QCheckBox*> checkBoxes() const;

    PreferencesHub& m_hub;
    QPointer<QGridLayout> m_gridView;
    QPointer<QPushButton> m_resetButton;
};

} // namespace qm
