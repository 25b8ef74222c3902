// The list's search: the field's action, its results, and the end of a
// search when the field is left empty.

#include "app/controls/ViewAnimations.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/EditorHub.h"
#include "app/shell/ApplicationLanguage.h"
#include "model/TextTransforms.h"

#include <QAction>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>

namespace qm {
namespace {

// Leaving the search field ends a search (when its text is empty) unless the
// focus only goes to a popup, the menu bar or another window: Tab and
// Shift+Tab leave it as a click elsewhere does.
bool endsSearch(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

} // namespace

void CRListViewController::connectSearchField()
{
    connect(m_searchField, &QLineEdit::returnPressed, this,
            &CRListViewController::searchFieldAction);
    if (auto* clear =
            m_searchField->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        connect(clear, &QAction::triggered, this, &CRListViewController::clearSearchField);
    }
    m_searchField->installEventFilter(this);
    // Ctrl+F anywhere in the window, while the field can be used.
    auto* find = new QShortcut(QKeySequence::Find, m_searchField);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
}

void CRListViewController::searchFieldAction()
{
    const std::string text = trim(cleansedString(m_searchField->text().toStdString()));
    m_hub->setCrSearch(true);
    if (text.empty()) {
        return;
    }
    // The rows give way to the message until the results come.
    takeRules({});
    m_messageLabel->setVisible(false);
    m_messageLabel->setText(localized("Searching ..."));
    fadeVisible(*m_messageLabel, true, kSearchingFadeMilliseconds);
    showDetailView(nullptr, false);
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    m_loader.search(
        selectedProfileID(), rightToLeft ? normalizeString(text) : text,
        [this](std::vector<CustomRulePtr> rules) { showSearchResults(std::move(rules)); });
}

void CRListViewController::showSearchResults(std::vector<CustomRulePtr> rules)
{
    fadeVisible(*m_messageLabel, false, 0);
    takeRules(std::move(rules));
    if (m_model->isEmpty()) {
        loadNoResultsView();
        if (!m_detailHidden) {
            showDetailView(nullptr, false);
        }
        return;
    }
    m_messageLabel->setText(localized("No Results"));
    m_tableView->scrollToTop();
    m_tableView->selectRow(0);
}

void CRListViewController::searchFieldEnded()
{
    if (!m_hub->crSearch() || !cleansedString(m_searchField->text().toStdString()).empty()) {
        return;
    }
    m_hub->setCrSearch(false);
    m_searchField->clear();
    profileChanged();
}

void CRListViewController::clearSearchField()
{
    m_searchField->clear();
}

bool CRListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && event->type() == QEvent::FocusOut &&
        endsSearch(static_cast<QFocusEvent*>(event)->reason())) {
        searchFieldEnded();
    }
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        clearSearchField();
        return true;
    }
    return MainViewController::eventFilter(watched, event);
}

} // namespace qm
