#pragma once

#include "platform/safari/ToolbarProtocol.h"

#include <optional>
#include <string>
#include <string_view>

// Between the platform's browser interfaces and the browser stand-in
// (quillmere-browser-host in the helper folder). Each request runs the host
// once with a command and its argument; the host prints one answer line and
// exits (0 after a positive answer, 1 after an error):
//   reload-content-blocker ID   OK | ERROR <code> <message>
//   content-blocker-state ID    ENABLED | DISABLED | ERROR <code> <message>
//   extension-state ID          ENABLED | DISABLED | ERROR <code> <message>
//   enable ID, disable ID       OK | ERROR <code> <message>
//   applied-list ID             the applied rule list itself (exit 1 without one)
//   compile FILE                OK <number of rules> | ERROR <WebKit's message>
//   check FILE                  each rule of the list compiled alone: one line
//                               a rule, in order, OK | ERROR <WebKit's message>;
//                               one ERROR line (exit 1) for a file that is no list
// reload-content-blocker, enable and disable answer once every open browser
// window has applied the change (at most 5 s). The window itself:
//   browse [--proxy URL] [URL]  runs until closed; exit 1 without a display
//   show-preferences ID [X,Y,WIDTH,HEIGHT]
//                               the extension's settings: a window with its name,
//                               what it does and its on/off switch, centred on the
//                               given rectangle (screen pixels) when there is one,
//                               until closed; exit 1 without a display
namespace platform::browser_host {

inline constexpr std::string_view kExecutableName = "quillmere-browser-host";

inline constexpr std::string_view kReloadContentBlocker = "reload-content-blocker";
inline constexpr std::string_view kContentBlockerState = "content-blocker-state";
inline constexpr std::string_view kExtensionState = "extension-state";
inline constexpr std::string_view kEnable = "enable";
inline constexpr std::string_view kDisable = "disable";
inline constexpr std::string_view kAppliedList = "applied-list";
inline constexpr std::string_view kCompile = "compile";
inline constexpr std::string_view kCheck = "check";
inline constexpr std::string_view kBrowse = "browse";
inline constexpr std::string_view kShowPreferences = "show-preferences";

inline constexpr std::string_view kAnswerOK = "OK";
inline constexpr std::string_view kAnswerEnabled = "ENABLED";
inline constexpr std::string_view kAnswerDisabled = "DISABLED";
inline constexpr std::string_view kAnswerError = "ERROR";

inline constexpr std::string_view kErrorDomain = "QuillmereBrowserErrorDomain";

enum class ErrorCode : long {
    noExtensionFound = 1,  // unknown identifier, or an extension of another kind
    extensionDisabled = 2, // the user switched it off
    extensionFailed =
        3, // not started, crashed, ended or timed out without completing, no attachment
    ruleListInvalid = 4, // WebKit rejected the rule list; the message is WebKit's
    browserFailed = 5,   // the browser itself could not do its work
};

// The rectangle argument of show-preferences, "X,Y,WIDTH,HEIGHT" in whole
// pixels; parsing refuses anything else and an empty rectangle.
std::string rectangleArgument(const toolbar_protocol::Rectangle& rectangle);
std::optional<toolbar_protocol::Rectangle> parseRectangleArgument(std::string_view text);

} // namespace platform::browser_host
