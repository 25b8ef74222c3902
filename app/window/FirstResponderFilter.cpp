/*
 * Maps widgets to focus-rule role names and decides whether a focus change between two roles is
 * refused. A role comes from the object's responderRole property when it is set, else from a table
 * keyed by the exact meta-object class name. refuseFocus then scans a fixed list of refused new
 * and current role pairs, and ends with the text-field rule that depends on the two editing flags.
 */
#include "app/window/FirstResponderFilter.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <array>

namespace qm {
namespace {

namespace role = responder_role;

// A pattern of this value in kRefused matches any role, including the empty role of an object that
// has none.
constexpr std::string_view kAny = "*";

struct RefusedChange {
    std::string_view newRole;
    std::string_view currentRole;
};

// Tried in order, before the text-field row; the first match refuses.
constexpr std::array<RefusedChange, 11> kRefused{{
    {role::kMenuButtonControl, role::kProfileTableView},
    {role::kCustomSwitch, role::kProfileTableView},
    {role::kCustomWindow, role::kProfileTableView},
    {role::kCustomWindow, role::kTableView},
    {role::kCustomSearchField, role::kCustomSearchField},
    {role::kClipView, role::kProfileTableView},
    {role::kCustomTableView, role::kProfileTableView},
    {role::kCustomTableView, role::kTableView},
    {role::kTableView, role::kTableView},
    {role::kCRViewController, role::kProfileTableView},
    {role::kStackView, kAny},
}};

struct ClassRole {
    std::string_view className;
    std::string_view role;
};

// The roles of our classes and of Qt's that stand for the platform's.
constexpr std::array<ClassRole, 8> kClassRoles{{
    {"qm::MenuButtonControl", role::kMenuButtonControl},
    {"qm::CustomSwitch", role::kCustomSwitch},
    {"qm::CustomSearchField", role::kCustomSearchField},
    {"qm::CustomTableView", role::kCustomTableView},
    {"qm::CustomWindow", role::kCustomWindow},
    {"qm::CRViewController", role::kCRViewController},
    {"QTableView", role::kTableView},
    {"QLineEdit", role::kTextField},
}};

bool matches(std::string_view pattern, QStringView role)
{
    return pattern == kAny || role == QLatin1StringView(pattern.data(), pattern.size());
}

QString roleText(std::string_view role)
{
    return QString::fromLatin1(role.data(), static_cast<qsizetype>(role.size()));
}

} // namespace

QString responderRole(const QObject* object)
{
    if (!object) {
        return {};
    }
    const QVariant assigned = object->property(kResponderRoleProperty);
    if (assigned.isValid()) {
        return assigned.toString();
    }
    // Compared by exact name, so a subclass of QLineEdit gets no role unless its property is set.
    const std::string_view className = object->metaObject()->className();
    for (const auto& entry : kClassRoles) {
        if (entry.className == className) {
            return roleText(entry.role);
        }
    }
    return {};
}

void setResponderRole(QObject* object, std::string_view role)
{
    object->setProperty(kResponderRoleProperty, roleText(role));
}

bool refuseFocus(QStringView newRole, QStringView currentRole, bool crAdd, bool renameProfile)
{
    for (const auto& refused : kRefused) {
        if (matches(refused.newRole, newRole) && matches(refused.currentRole, currentRole)) {
            return true;
        }
    }
    // Example: newRole NSTextField with currentRole ProfileTableView matches no row above, so this
    // returns true (refused) when both flags are false, and false once crAdd or renameProfile is
    // set.
    if (matches(role::kTextField, newRole) && matches(role::kProfileTableView, currentRole)) {
        return !crAdd && !renameProfile;
    }
    return false;
}

} // namespace qm
