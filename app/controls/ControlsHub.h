#pragma once

#include "platform/NoDestructor.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

// What the controls read of the application's hub and ask of it. The main
// window supplies it; the toolbar extension and tests may give their own.
class HubAccess {
public:
    virtual ~HubAccess() = default;
    // The custom-rule form is open.
    virtual bool crAdd() const = 0;
    // The wrapping widths of the option descriptions and of the custom-rule
    // descriptions.
    virtual double detailDescriptionWidth() const = 0;
    virtual double customRuleDescriptionWidth() const = 0;
    // The preference "sidebarAppearance": 1 a light sidebar, 2 a dark one.
    virtual std::int64_t sidebarAppearance() const = 0;
    virtual void openURL(const std::string& url) = 0;
};

// The hub as the controls reach it: the installed access, or without one the
// hub's starting values (and web addresses opened through the workspace).
// Main thread only.
class ControlsHub final : public QObject {
    Q_OBJECT

public:
    static constexpr bool kStartingCrAdd = false;
    static constexpr double kStartingDetailDescriptionWidth = 610;
    static constexpr double kStartingCustomRuleDescriptionWidth = 310;
    static constexpr std::int64_t kStartingSidebarAppearance = 1;

    // The process's one instance; never destroyed.
    static ControlsHub& instance();

    // Installs the access (none returns to the starting values) and emits
    // changed().
    void setAccess(std::shared_ptr<HubAccess> access);

    bool crAdd() const;
    double detailDescriptionWidth() const;
    double customRuleDescriptionWidth() const;
    std::int64_t sidebarAppearance() const;
    void openURL(const std::string& url);

    // The supplier calls it after a value the controls read has changed.
    void notifyChanged();

signals:
    void changed();

private:
    ControlsHub() = default;
    friend class platform::NoDestructor<ControlsHub>;

    std::shared_ptr<HubAccess> m_access;
};

} // namespace qm
