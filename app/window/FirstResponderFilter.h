#pragma once

#include <QString>
#include <string_view>

class QObject;

namespace qm {

// The roles of the main window's focus rule: the class names of the
// platform's responders it compares. A widget plays the role its
// "responderRole" property names, else the role of its exact class (a
// subclass never plays its base's), else none.
namespace responder_role {
inline constexpr std::string_view kProfileTableView = "ProfileTableView";
inline constexpr std::string_view kTableView = "NSTableView";
inline constexpr std::string_view kCustomTableView = "CustomTableView";
inline constexpr std::string_view kMenuButtonControl = "MenuButtonControl";
inline constexpr std::string_view kCustomSwitch = "CustomSwitch";
inline constexpr std::string_view kCustomWindow = "CustomWindow";
inline constexpr std::string_view kCustomSearchField = "CustomSearchField";
inline constexpr std::string_view kClipView = "NSClipView";
inline constexpr std::string_view kCRViewController = "CRViewController";
inline constexpr std::string_view kStackView = "NSStackView";
inline constexpr std::string_view kTextField = "NSTextField";
} // namespace responder_role

inline constexpr const char* kResponderRoleProperty = "responderRole";

QString responderRole(const QObject* object);
// Gives the object its role.
void setResponderRole(QObject* object, std::string_view role);

// Whether the window refuses to move the focus from a responder of the
// current role to one of the new role: the switches, page items, lists and
// the window itself never take it from the profile list, nor one list from
// another; a text field takes it from the profile list only while a custom
// rule is being added (crAdd) or a profile renamed.
bool refuseFocus(QStringView newRole, QStringView currentRole, bool crAdd, bool renameProfile);

} // namespace qm
