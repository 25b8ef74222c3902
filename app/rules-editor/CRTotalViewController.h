#pragma once

#include "app/controls/PopoverView.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <cstdint>

namespace qm {

// The content of the rule-count popover: how many custom rules the selected
// profile has. Main thread only.
class CRTotalViewController final : public PopoverView {
    Q_OBJECT

public:
    static constexpr int kDismissMilliseconds = 2000;

    explicit CRTotalViewController(QWidget* parent = nullptr);
    ~CRTotalViewController() override;

    std::int64_t total() const { return m_total; }
    // The number to tell; the text follows it.
    void setTotal(std::int64_t total);
    QLabel* resultTextField() const { return m_resultTextField; }

    // "No Custom Rules" (localised), else "%ld Custom Rule" or "%ld Custom
    // Rules" as they stand.
    static QString resultText(std::int64_t total);
    // Once shown: the popover holding this view closes itself after
    // kDismissMilliseconds.
    void dismissTimer();

private:
    std::int64_t m_total = 0;
    QPointer<QLabel> m_resultTextField;
};

} // namespace qm
