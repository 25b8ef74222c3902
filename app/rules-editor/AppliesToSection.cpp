/*
 * Builds the "Applies To" caption and a combo box whose three items map by index onto kChoices. It
 * also tracks the difference between the scope the pop-up can show and the domain type a rule
 * really has. shownScope maps any type onto one of the three items. When a rule's type differs
 * from its item, showDomainType remembers it in m_patternType, and chosenDomainType returns it for
 * as long as that item stays chosen. A user choice of a different item drops the remembered type
 * before domainTypeChosen is emitted.
 */
#include "app/rules-editor/AppliesToSection.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomView.h"
#include "app/controls/ThemedViews.h"
#include "app/rules-editor/FormWidgets.h"
#include "app/rules-editor/core/DetailPresentation.h"
#include "app/shell/ApplicationLanguage.h"

#include <QStandardItemModel>
#include <QVBoxLayout>
#include <array>

namespace qm {
namespace {

// The pop-up's items, in their order.
constexpr std::array kChoices{BlockerDomainType::specifiedWebsites,
                              BlockerDomainType::exceptWebsites, BlockerDomainType::allWebsites};
// This must equal the position of allWebsites in kChoices, because setAllWebsitesEnabled indexes
// the model with it.
constexpr int kAllWebsitesIndex = 2;

} // namespace

AppliesToSection::AppliesToSection(QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeFormColumn(*this, "domainFilterStackView");
    m_caption = makeFormCaption("domainFilterNameTextField", "Applies To");
    column->addWidget(m_caption);
    m_domainFilterPopupButton = new QComboBox;
    m_caption->setBuddy(m_domainFilterPopupButton);
    m_domainFilterPopupButton->setObjectName(QStringLiteral("domainFilterPopupButton"));
    m_domainFilterPopupButton->setFont(formTextFont());
    // The model is parented to the combo box, so it is deleted with it. setAllWebsitesEnabled
    // later casts the combo's model back to this type.
    auto* choices = new QStandardItemModel(m_domainFilterPopupButton);
    for (const auto type : kChoices) {
        choices->appendRow(new QStandardItem(localized(label(type)->data())));
    }
    m_domainFilterPopupButton->setModel(choices);
    column->addWidget(m_domainFilterPopupButton);
    // QComboBox emits activated only for a user choice, so the setCurrentIndex calls in
    // showDomainType neither reset m_patternType nor emit the signal.
    connect(m_domainFilterPopupButton, &QComboBox::activated, this, [this](int index) {
        if (m_patternType && choiceAt(index) != shownScope(*m_patternType)) {
            m_patternType.reset();
        }
        emit domainTypeChosen();
    });
}

std::optional<BlockerDomainType> AppliesToSection::choiceAt(int index)
{
    // Rejects -1, which the combo reports when no item is current, and anything past the three
    // items.
    if (index < 0 || static_cast<std::size_t>(index) >= kChoices.size()) {
        return std::nullopt;
    }
    return kChoices.at(static_cast<std::size_t>(index));
}

void AppliesToSection::showDomainType(BlockerDomainType type)
{
    const auto scope = shownScope(type);
    // A type with no shown scope leaves both the pop-up and m_patternType as they were.
    if (!scope) {
        return;
    }
    // The original type is kept only when it differs from its scope. For example, a pattern type
    // whose scope is exceptWebsites is stored and item 1 is selected, while plain exceptWebsites
    // clears the stored value.
    m_patternType = scope != type ? std::optional(type) : std::nullopt;
    for (std::size_t index = 0; index < kChoices.size(); ++index) {
        if (kChoices.at(index) == scope) {
            m_domainFilterPopupButton->setCurrentIndex(static_cast<int>(index));
        }
    }
}

std::optional<BlockerDomainType> AppliesToSection::chosenDomainType() const
{
    const auto chosen = choiceAt(m_domainFilterPopupButton->currentIndex());
    // Continuing the example: while item 1 stays chosen, the stored pattern type is returned
    // instead of exceptWebsites. Choosing item 0 makes the activated handler drop it, so
    // specifiedWebsites comes back.
    if (chosen && m_patternType && chosen == shownScope(*m_patternType)) {
        return m_patternType;
    }
    return chosen;
}

void AppliesToSection::setAllWebsitesEnabled(bool enabled)
{
    auto* choices = qobject_cast<QStandardItemModel*>(m_domainFilterPopupButton->model());
    // Relies on the QStandardItemModel installed in the constructor still being the combo's model.
    choices->item(kAllWebsitesIndex)->setEnabled(enabled);
}

void AppliesToSection::setupColors()
{
    setTextColor(m_caption, CustomColor::tableFooterColor());
}

void AppliesToSection::connectAddView(CRAddView& view) const
{
    view.domainFilterNameTextField = m_caption;
}

} // namespace qm
