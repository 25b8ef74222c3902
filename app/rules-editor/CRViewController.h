#pragma once

#include "app/controls/CustomHoverTextField.h"
#include "app/controls/LayerView.h"
#include "app/controls/MainViewController.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

namespace qm {

class EditorHub;

// The custom-rule page: its title, the red message strip that "messageAlert"
// shows (0.5 s) and hides (0.25 s), the rule-count popover that the pointer
// on the title opens for 2 s, and the split view of the rule list and the
// detail pane or form. Main thread only.
class CRViewController final : public MainViewController, public CustomHoverTextFieldProtocol {
    Q_OBJECT

public:
    static constexpr int kShowMessageMilliseconds = 500;
    static constexpr int kHideMessageMilliseconds = 250;

    explicit CRViewController(std::shared_ptr<EditorHub> hub, ListOptions options = {},
                              QWidget* parent = nullptr);
    ~CRViewController() override;

    void setupColors() override;

    // Shows the strip with the message, or hides it.
    void showMessageAlert(bool show, const std::string& message);
    void hideMessageAlert();
    // The pointer entered the title: the rule count, unless it is shown.
    void mouseDidEnter() override;
    void showTotalView();

    CustomHoverTextField* titleTextField() const { return m_titleTextField; }
    QLabel* messageTextField() const { return m_messageTextField; }
    LayerView* messageView() const { return m_messageView; }
    CRSplitViewController* splitViewController() const { return m_splitViewController; }
    CRListViewController* listViewController() const;
    // The rule-count popover while it is open.
    Popover* totalPopover() const { return m_totalPopover; }

private:
    void buildView(const ListOptions& options);
    void presentTotal(std::int64_t total);

    std::shared_ptr<EditorHub> m_hub;
    platform::DispatchQueue& m_workQueue;
    QPointer<CustomHoverTextField> m_titleTextField;
    QPointer<LayerView> m_messageView;
    QPointer<QLabel> m_messageTextField;
    QPointer<CRSplitViewController> m_splitViewController;
    QPointer<Popover> m_totalPopover;
    // A count is being read for the popover.
    bool m_totalPending = false;
    platform::NotificationCenter::Observation m_messageObservation;
};

} // namespace qm
