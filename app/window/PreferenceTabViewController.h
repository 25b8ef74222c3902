#pragma once

#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <cstdint>
#include <optional>

namespace qm {

class PreferencesHub;
class PreferenceCustomRuleViewController;
class PreferenceExtensionViewController;
class PreferenceGeneralViewController;
class PreferenceRulesViewController;
class PreferenceSyncViewController;

// The preferences window: a fixed-size dialog with five tabs (General, Custom
// Rules, iCloud Sync, Extensions, Built-in Rules). It opens on the tab that
// the preference "preference" names (tab index + 1; General for anything
// else) and, while it exists, stores its tab there whenever any window of
// the application closes. Main thread only.
class PreferenceTabViewController final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTabCount = 5;

    // The tab index of a stored "preference": 1-5 give tabs 0-4, anything
    // else (none included) General.
    static int tabIndexForPreference(std::optional<std::int64_t> preference);

    explicit PreferenceTabViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceTabViewController() override;

    QTabWidget* tabView() const { return m_tabView; }
    PreferenceGeneralViewController* generalPage() const { return m_general; }
    PreferenceCustomRuleViewController* customRulePage() const { return m_customRule; }
    PreferenceSyncViewController* syncPage() const { return m_sync; }
    PreferenceExtensionViewController* extensionPage() const { return m_extension; }
    PreferenceRulesViewController* rulesPage() const { return m_rules; }

    // Shows the window in front, on its stored tab the first time.
    void showWindow();
    // Stores the selected tab + 1 as "preference" and saves.
    void updateSelected();

    // Escape hides the dialog without a close event: it stores the tab too.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title and the style: titled and closable, of a fixed size.
    void configureWindow();
    void setTabImages();

    PreferencesHub& m_hub;
    // Children of the window, made with it.
    QTabWidget* m_tabView = nullptr;
    PreferenceGeneralViewController* m_general = nullptr;
    PreferenceCustomRuleViewController* m_customRule = nullptr;
    PreferenceSyncViewController* m_sync = nullptr;
    PreferenceExtensionViewController* m_extension = nullptr;
    PreferenceRulesViewController* m_rules = nullptr;
};

} // namespace qm
