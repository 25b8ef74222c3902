#pragma once

#include "platform/PlistValue.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Between the browser window and a toolbar extension it hosts. The window
// starts the extension's executable with one end of a socket pair as
// descriptor 3; both sides write newline-terminated JSON objects, one frame a
// line, each at most kMaxFrameBytes. Windows, tabs, pages and toolbar items
// are integer ids; a page keeps its id across navigations; null names
// nothing ("absent").
//
// Every frame has "type":
//   host -> extension
//     {"type":"hello","servicesVersion":5,"toolbarItemTakesImage":true,"popoverDismissable":true}
//         first; "servicesVersion" may be absent
//     {"type":"hook","hook":H, ...}     one of kHook*, fields in hookSchema(H);
//         hooks with an "id" wait for a reply
//     {"type":"reply","id":N,"value":V}  the answer to the extension's request N
//   extension -> host
//     {"type":"request","id":N,"request":R, ...}  one of kRequest*, one reply each
//     {"type":"command","command":C, ...}         one of kCommand*, no reply
//     {"type":"reply","id":N,"value":V}           the answer to hook N
//
// Replies (V):
//   activeWindow, activeTab, activePage, toolbarItem, containingTab: id or null
//   pageProperties: {"url":string|null,"title":string,"active":bool} or null
//   contentBlocker.reload: null once applied, else {"domain","code","message"}
//   validate: {"enabled":bool,"badge":string|null}
//   popoverClick, popoverSelect: bool (the control was there); popoverState: object
//
// A line over the limit ends the connection; a frame that is not JSON, of an
// unknown type or kind, or with fields of the wrong types is logged and
// dropped; a reply to an id nobody waits for is ignored.
namespace platform::toolbar_protocol {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 20;

inline constexpr std::string_view kTypeHello = "hello";
inline constexpr std::string_view kTypeHook = "hook";
inline constexpr std::string_view kTypeReply = "reply";
inline constexpr std::string_view kTypeRequest = "request";
inline constexpr std::string_view kTypeCommand = "command";

inline constexpr std::string_view kHookMessage = "message";
inline constexpr std::string_view kHookValidate = "validate";
inline constexpr std::string_view kHookPopoverWillShow = "popoverWillShow";
inline constexpr std::string_view kHookPopoverDidClose = "popoverDidClose";
inline constexpr std::string_view kHookBlocked = "blocked";
inline constexpr std::string_view kHookWillNavigate = "willNavigate";
// For tests of the popover: press a control, choose an entry of a popup, read its state.
inline constexpr std::string_view kHookPopoverClick = "popoverClick";
inline constexpr std::string_view kHookPopoverSelect = "popoverSelect";
inline constexpr std::string_view kHookPopoverState = "popoverState";

inline constexpr std::string_view kRequestActiveWindow = "activeWindow";
inline constexpr std::string_view kRequestActiveTab = "activeTab";
inline constexpr std::string_view kRequestActivePage = "activePage";
inline constexpr std::string_view kRequestToolbarItem = "toolbarItem";
inline constexpr std::string_view kRequestPageProperties = "pageProperties";
inline constexpr std::string_view kRequestContainingTab = "containingTab";
inline constexpr std::string_view kRequestReloadContentBlocker = "contentBlocker.reload";

inline constexpr std::string_view kCommandSetImage = "setImage";
inline constexpr std::string_view kCommandSetBadge = "setBadge";
inline constexpr std::string_view kCommandDispatchMessage = "dispatchMessage";
inline constexpr std::string_view kCommandReloadPage = "reloadPage";
inline constexpr std::string_view kCommandToolbarItemsNeedUpdate = "toolbarItemsNeedUpdate";
inline constexpr std::string_view kCommandDismissPopover = "dismissPopover";
inline constexpr std::string_view kCommandPopoverClosed = "popoverClosed";

// The fields a frame carries, each with the JSON type it must have.
enum class FieldType {
    integer,
    boolean,
    string,
    optionalString,  // string or null
    optionalInteger, // integer or null
    object,
    optionalObject, // object or null
    stringArray,
    any,
};

struct FieldRule {
    std::string_view name;
    FieldType type;
};

// Who sends a frame: checks use the kinds the receiving side accepts.
enum class Sender { host, extension };

// The frame as an object whose type, kind and fields are those of the
// protocol for frames from this sender; none otherwise (the reason in *why).
std::optional<Json> checkFrame(std::string_view line, Sender sender, std::string* why = nullptr);

// The frame's line, newline included; none when it would pass the limit.
std::optional<std::string> encodeFrame(const Json& frame);

// Splits a byte stream into lines. A line longer than kMaxFrameBytes (without
// its newline) makes the stream broken; nothing is returned after that.
class LineSplitter {
public:
    void append(std::string_view bytes);
    // The next whole line without its newline; none until one is complete.
    std::optional<std::string> next();
    bool broken() const { return m_broken; }

private:
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
};

// Page-script user information: JSON integers become int64, other numbers
// double, null values are left out; everything else maps one to one.
PlistDictionary plistFromJson(const Json& object);
// The other way; data values, which JSON cannot carry, are left out.
Json jsonFromPlist(const PlistDictionary& dictionary);

struct Rectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rectangle&) const = default;
};

// Where a popover is shown from: its toolbar button and the browser window
// that holds it, on the screen; either may be unknown.
struct PopoverAnchor {
    std::optional<Rectangle> button;
    std::optional<Rectangle> window;
    bool operator==(const PopoverAnchor&) const = default;
};

Json jsonFromRectangle(const std::optional<Rectangle>& rectangle);
// None for null or anything that is not four numbers x, y, width, height.
std::optional<Rectangle> rectangleFromJson(const Json& value);

} // namespace platform::toolbar_protocol
