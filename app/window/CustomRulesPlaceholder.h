#pragma once

#include "app/controls/MainViewController.h"

#include <QLabel>
#include <QPointer>

namespace qm {

// Stands in for the custom-rule page until the editor is built: the page's
// title and a note that the editor is not available yet. It plays the
// custom-rule page in the focus rule. Main thread only.
class CustomRulesPlaceholder final : public MainViewController {
    Q_OBJECT

public:
    explicit CustomRulesPlaceholder(QWidget* parent = nullptr);
    ~CustomRulesPlaceholder() override;

    void setupColors() override;

private:
    QPointer<QLabel> m_titleTextField;
    QPointer<QLabel> m_imageView;
    QPointer<QLabel> m_messageLabel;
};

} // namespace qm
