#pragma once

#include "app/controls/MainViewController.h"

#include <QCheckBox>
#include <QPointer>

namespace qm {

class PreferencesHub;

// The Custom Rules page of the preferences: the presets of a new rule's
// filter (regular expression, case sensitive) and of a new website
// (subdomains included). Each click writes its preference and saves; the two
// filter presets also post "preferenceChange". Main thread only.
class PreferenceCustomRuleViewController final : public MainViewController {
    Q_OBJECT

public:
    explicit PreferenceCustomRuleViewController(PreferencesHub& hub, QWidget* parent = nullptr);
    ~PreferenceCustomRuleViewController() override;

    QCheckBox* filterFormatRegularExpressionButton() const
    {
        return m_filterFormatRegularExpressionButton;
    }
    QCheckBox* filterFormatCaseSensitiveButton() const { return m_filterFormatCaseSensitiveButton; }
    QCheckBox* websiteSubdomainsIncludeButton() const { return m_websiteSubdomainsIncludeButton; }

    void filterFromatRegularExpressionAction();
    void filterFormatCaseSensitiveAction();
    void websiteSubdomainsIncludeAction();

private:
    void postPreferenceChange();

    PreferencesHub& m_hub;
    QPointer<QCheckBox> m_filterFormatRegularExpressionButton;
    QPointer<QCheckBox> m_filterFormatCaseSensitiveButton;
    QPointer<QCheckBox> m_websiteSubdomainsIncludeButton;
};

} // namespace qm
