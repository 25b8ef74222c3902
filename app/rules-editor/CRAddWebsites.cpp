// The rule form's website list: adding, editing and removing websites
// through the website popover, a website list imported from a file, and the
// scope the list allows.

#include "app/core/FileDataHandler.h"
#include "app/rules-editor/AppliesToSection.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/WebsitesSection.h"
#include "app/rules-editor/core/DomainEntry.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/EditTarget.h"
#include "app/shell/FilePanels.h"

#include <filesystem>

namespace qm {

// The message shown under a section is hidden first, whether or not a popover then opens.
void CRAddViewController::addDomainAction()
{
    hideErrorMessage();
    addDomain();
}

// One popover at a time: while one is shown the request is dropped. The popover gets the current
// list, so it can check the new entry against it, and the website subdomains preference as its
// starting choice. Its finished signal dismisses it, and its answer comes back through domainAdded
// or domainCancelled.
void CRAddViewController::addDomain()
{
    if (m_popover) {
        return;
    }
    m_websites->tableView()->clearSelection();
    auto* content = new CRDomainAddViewController(preference("customRuleWebsiteSubdomains"));
    content->setDomains(domains());
    content->setDelegate(this);
    connect(content, &CRDomainAddViewController::finished, this,
            &CRAddViewController::dismissPopover);
    auto* anchor = m_websites->addDomainButton();
    showPopover(content, anchor, anchor->rect(), Qt::BottomEdge);
}

// A negative row asks the section for the row to edit. A row still negative, or past the list's
// end, opens nothing: with 3 websites, row 3 is refused.
void CRAddViewController::editDomainAction(int row)
{
    hideErrorMessage();
    if (m_popover) {
        return;
    }
    if (row < 0) {
        row = m_websites->rowToEdit();
    }
    if (row < 0 || static_cast<std::size_t>(row) >= domains().size()) {
        return;
    }
    // An edited entry is not checked against the others: no list.
    auto* content = new CRDomainAddViewController(false);
    // The popover edits the entry at its index; domainEdited gets that index back to replace the
    // same row.
    content->setDomain(domains()[static_cast<std::size_t>(row)]);
    content->setIndex(row);
    content->setDelegate(this);
    connect(content, &CRDomainAddViewController::finished, this,
            &CRAddViewController::dismissPopover);
    // Anchored to the row's rectangle in the table's viewport, at its top edge, not to the add
    // button.
    showPopover(content, m_websites->tableView()->viewport(), m_websites->rowRect(row),
                Qt::TopEdge);
}

void CRAddViewController::removeDomainAction()
{
    hideErrorMessage();
    deleteDomain();
}

// Removes the selected rows. An emptied list turns Remove off and sets the scope back to all
// websites, the only choice left once no website is listed. The button is then rechecked for the
// shorter list.
void CRAddViewController::deleteDomain()
{
    m_websites->removeSelected();
    if (domains().empty()) {
        m_websites->setRemoveEnabled(false);
        m_domainType = BlockerDomainType::allWebsites;
        m_appliesTo->showDomainType(m_domainType);
    }
    updateAllWebsitesItem();
    validateDataForButton();
}

// An empty entry adds nothing but still refreshes the scope and the button. For an action that is
// not a website-list action, only the first website listed switches a rule for all websites to one
// for the specified websites.
void CRAddViewController::domainAdded(const std::string& entry)
{
    if (!entry.empty()) {
        m_websites->insertAtTop({entry});
        if (!isWebsiteListAction(m_action) && domains().size() == 1) {
            specifyWebsitesOnceListed();
        }
    }
    updateAllWebsitesItem();
    domainTypeChanged();
}

// An empty entry leaves the row as it was; the scope is read back and the button rechecked either
// way.
void CRAddViewController::domainEdited(const std::string& entry, int index, const std::string&)
{
    if (!entry.empty()) {
        m_websites->replaceEntry(index, entry);
    }
    domainTypeChanged();
}

// The list is unchanged, but the scope is read back and the button rechecked, as after any
// popover.
void CRAddViewController::domainCancelled()
{
    domainTypeChanged();
}

void CRAddViewController::specifyWebsitesOnceListed()
{
    if (!domains().empty() && m_domainType == BlockerDomainType::allWebsites) {
        m_domainType = BlockerDomainType::specifiedWebsites;
        m_appliesTo->showDomainType(m_domainType);
    }
}

void CRAddViewController::updateAllWebsitesItem()
{
    m_appliesTo->setAllWebsitesEnabled(domains().empty());
}

// The applies-to section's choice wins when it has one; otherwise the form keeps its last type.
// Either way the rule being built takes the type before the button is rechecked.
void CRAddViewController::domainTypeChanged()
{
    if (const auto chosen = m_appliesTo->chosenDomainType()) {
        m_domainType = *chosen;
    }
    m_currentCustomRule->setDomainType(m_domainType);
    validateDataForButton();
}

// The open panel carries the section's subdomains choice as its accessory. Both callbacks hold a
// guarded pointer, so an answer arriving after the form is gone does nothing. A cancelled panel,
// no file data handler or a read that yields no lines also ends without a change.
void CRAddViewController::importWebsitesAction()
{
    OpenPanelOptions options;
    options.message = localized("Import websites.");
    options.accessoryView = m_websites->subdomainsPanelView();
    m_filePanels->beginOpenPanel(
        window(), options, [this, self = QPointer(this)](const PanelResult& result) {
            if (!self || result.response != kModalResponseOK) {
                return;
            }
            const auto handler = m_hub.makeFileDataHandler();
            if (!handler) {
                return;
            }
            handler->importWebsites(std::filesystem::path(result.path.toStdU16String()),
                                    [self](std::optional<std::vector<std::string>> lines) {
                                        if (self && lines) {
                                            // The subdomains choice is read when the lines arrive,
                                            // not when the panel closed.
                                            self->websitesImported(
                                                *lines, self->m_websites->includeSubdomains());
                                        }
                                    });
        });
}

// importedEntries turns the lines into entries, given the subdomain choice and the current list,
// and they go on top. Unlike a single added website, the switch to specified websites here applies
// to every action.
void CRAddViewController::websitesImported(const std::vector<std::string>& lines,
                                           bool includeSubdomains)
{
    m_websites->insertAtTop(importedEntries(lines, includeSubdomains, domains()));
    specifyWebsitesOnceListed();
    updateAllWebsitesItem();
    validateDataForButton();
}

bool CRAddViewController::validateEditCommand(EditCommand command) const
{
    // The table has the focus, or had it before the menu bar took it.
    return command == EditCommand::remove && editFocusWidget() == m_websites->tableView() &&
           !m_websites->selectedRows().empty();
}

// The same test as the menu's, so a command that arrives while the table lacks the focus or a
// selection does nothing.
void CRAddViewController::performEditCommand(EditCommand command)
{
    if (validateEditCommand(command)) {
        deleteDomain();
    }
}

} // namespace qm
