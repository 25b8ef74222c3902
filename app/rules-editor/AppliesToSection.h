#pragma once

#include "model/BlockerTypes.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace qm {

class CRAddView;

// How a rule applies to its websites, in a pop-up ("domainFilterPopupButton")
// under the caption that names it: to the specified websites (item 0), to
// all websites except them (1), or to all websites (2). Main thread only.
class AppliesToSection final : public QWidget {
    Q_OBJECT

public:
    explicit AppliesToSection(QWidget* parent = nullptr);

    // The pop-up on the type's item; a list's website patterns show as the
    // websites of the same scope; another type leaves it.
    void showDomainType(BlockerDomainType type);
    // The type of the chosen item; a shown pattern type stays until another
    // item is chosen; none without an item.
    std::optional<BlockerDomainType> chosenDomainType() const;
    // Whether "All websites" can be chosen (only while no website is listed).
    void setAllWebsitesEnabled(bool enabled);

    void setupColors();
    // Hands the form's view the caption it colours.
    void connectAddView(CRAddView& view) const;

signals:
    // The user chose an item.
    void domainTypeChosen();

private:
    static std::optional<BlockerDomainType> choiceAt(int index);

    QPointer<QLabel> m_caption;
    QPointer<QComboBox> m_domainFilterPopupButton;
    // The pattern type shown on its websites' item.
    std::optional<BlockerDomainType> m_patternType;
};

} // namespace qm
