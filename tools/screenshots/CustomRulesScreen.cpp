#include "tools/screenshots/CustomRulesScreen.h"

#include "app/controls/CustomSearchField.h"
#include "app/core/EditorStores.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRuleCell.h"
#include "app/rules-editor/RowViews.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/StoreEditorHub.h"
#include "storage/SWDataWrapper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdlib>

namespace qm::screenshots {
namespace {

constexpr const char* kProfileID = "defaultProfile";

// The stores of a temporary home, opened while QUILLMERE_HOME names it.
class SampleStores {
public:
    SampleStores()
    {
        const char* previousHome = std::getenv("QUILLMERE_HOME");
        const std::optional<std::string> restored =
            previousHome ? std::optional<std::string>(previousHome) : std::nullopt;
        setenv("QUILLMERE_HOME", m_home.path().toLocal8Bit().constData(), 1);
        m_stores = std::make_unique<EditorStores>();
        if (restored) {
            setenv("QUILLMERE_HOME", restored->c_str(), 1);
        } else {
            unsetenv("QUILLMERE_HOME");
        }
    }

    StoreEditorHub::Stores stores() const { return m_stores->stores(); }
    SWDataWrapper& wrapper() const { return m_stores->wrapper(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<EditorStores> m_stores;
};

// The page's hub over the sample stores, which live as long as it.
class SampleHub final : public SampleStores, public StoreEditorHub {
public:
    SampleHub()
        : StoreEditorHub(stores(), sampleProfile())
    {
    }

private:
    static BlockerProfilePtr sampleProfile()
    {
        auto profile = std::make_shared<BlockerProfile>();
        profile->setBlockerProfileID(kProfileID);
        return profile;
    }
};

struct SampleRule {
    BlockerAction action;
    const char* english;
    const char* arabic;
    bool active;
};

// Newest first, as the list shows them.
constexpr std::array<SampleRule, 8> kSampleRules = {{
    {BlockerAction::blockContent, "Block tracking pixels", "حظر بكسلات التتبع", true},
    {BlockerAction::hideContent, "Hide cookie notices", "إخفاء إشعارات الكوكيز", true},
    {BlockerAction::allowWebsites, "Allowed websites", "المواقع المستثناة", true},
    {BlockerAction::stripCookies, "Strip ad cookies", "إزالة كوكيز الإعلانات", false},
    // Longer than its row: the list cuts it inside the selection.
    {BlockerAction::blockWebsites, "Block the websites of tracker.example and its partners",
     "حظر مواقع tracker.example وشركائه", true},
    {BlockerAction::allowContent, "Allow the video player", "استثناء مشغل الفيديو", false},
    {BlockerAction::secureWebsites, "Secure websites", "المواقع الآمنة", true},
    {BlockerAction::secureContent, "Upgrade image loads", "ترقية تحميل الصور", true},
}};

// The row of the sample website rule.
constexpr std::size_t kWebsiteRuleRow = 4;

void addSampleRules(SampleStores& stores)
{
    const bool arabic = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    std::vector<CustomRulePtr> rules;
    for (const auto& sample : kSampleRules) {
        auto rule = std::make_shared<CustomRule>(CustomRule::createNew(sample.action, kProfileID));
        rule->setAction(sample.action);
        rule->setRuleName(arabic ? sample.arabic : sample.english);
        rule->setActive(sample.active ? 1 : 0);
        rule->setFilter(".*");
        rule->setFilterInfo(FilterInfo::anyURL);
        rules.push_back(std::move(rule));
    }
    // The rule the pane shows has every section filled.
    auto& shown = *rules.front();
    shown.setFilter("^pixel\\.example\\.com");
    shown.setFilterInfo(FilterInfo::startsWith);
    shown.setFilterSensitive(1);
    shown.setResources("image,script");
    shown.setLoads("third-party");
    shown.setDomains("*news.example,xn--bcher-kva.example");
    shown.setDomainType(BlockerDomainType::exceptWebsites);
    // A website rule with its websites.
    rules[kWebsiteRuleRow]->setDomains("*tracker.example,ads.example,xn--bcher-kva.example");
    rules[kWebsiteRuleRow]->setDomainType(BlockerDomainType::specifiedWebsites);
    // A picture without the rules still shows the page.
    static_cast<void>(stores.wrapper().addCustomRulesDetails(rules));
}

// Lets the page's rows arrive (its first load, a search's results).
void waitForRows(const CRViewController& page)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && page.listViewController()->customRules().empty()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The page on the sample rules, `height` pixels high, once its rows are shown.
std::unique_ptr<CRViewController> sampleRulesPage(int height)
{
    auto hub = std::make_shared<SampleHub>();
    addSampleRules(*hub);
    auto page = std::make_unique<CRViewController>(hub);
    page->resize(760, height);
    waitForRows(*page);
    return page;
}

} // namespace

std::unique_ptr<QWidget> makeCustomRuleFormScreen(ProbeRecorder&)
{
    auto page = sampleRulesPage(720);
    // The shown rule opened for editing.
    page->listViewController()->editCustomRuleDetailAction();
    return page;
}

std::unique_ptr<QWidget> makeEmptyCustomRulesScreen(ProbeRecorder&)
{
    auto page = std::make_unique<CRViewController>(std::make_shared<SampleHub>());
    page->resize(760, 600);
    return page;
}

ScreenView makeCustomRulesMenuScreen(ProbeRecorder&)
{
    auto page = sampleRulesPage(600);
    CRListViewController* list = page->listViewController();
    // "Block tracking pixels" (enabled) and "Strip ad cookies" (disabled).
    auto* table = list->tableView();
    QItemSelection selection;
    for (const int row : {0, 3}) {
        selection.select(list->model()->index(row, 0), list->model()->index(row, 0));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    list->validateListMenu();
    QMenu* menu = list->listMenu();
    return {menu, std::move(page)};
}

std::unique_ptr<QWidget> makeCustomRulesWebsitesScreen(ProbeRecorder& probes)
{
    auto page = sampleRulesPage(600);
    // The window is not made active: the list shows its unfocused selection.
    CRListViewController* list = page->listViewController();
    list->tableView()->selectRow(static_cast<int>(kWebsiteRuleRow));
    // The selection's edge, at the middle of its top side.
    probes.add(QStringLiteral("selection-edge"), list->tableView()->viewport(), [list] {
        const QRectF selection = CustomRuleRowView::selectionRect(list->tableView()->visualRect(
            list->model()->index(static_cast<int>(kWebsiteRuleRow), 0)));
        return QPoint(qRound(selection.center().x()), qRound(selection.top() + 1));
    });
    return page;
}

std::unique_ptr<QWidget> makeCustomRulesSearchScreen(ProbeRecorder&)
{
    auto page = sampleRulesPage(600);
    CRListViewController* list = page->listViewController();
    // A word of the shown rule's name alone: the search empties the list and
    // shows that rule when its results come.
    const bool arabic = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    list->searchField()->setText(arabic ? QStringLiteral("التتبع") : QStringLiteral("tracking"));
    list->searchFieldAction();
    waitForRows(*page);
    return page;
}

std::unique_ptr<QWidget> makeCustomRulesScreen(ProbeRecorder& probes)
{
    auto page = sampleRulesPage(600);
    CRListViewController* list = page->listViewController();
    // The table has the focus in the active window: its selection is emphasized.
    QTimer::singleShot(0, page.get(), [page = page.get(), list] {
        page->activateWindow();
        list->tableView()->setFocus(Qt::OtherFocusReason);
    });
    probes.add(QStringLiteral("selected-row"), list->tableView()->viewport(), [list] {
        const QRect row = list->tableView()->visualRect(list->model()->index(0, 0));
        return QPoint(row.left() + CustomRuleCell::kTextLeading - 8, row.top() + 6);
    });
    return page;
}

} // namespace qm::screenshots
