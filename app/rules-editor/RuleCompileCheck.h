#pragma once

#include "model/CustomRule.h"

#include <string>

namespace qm {

// What the browser makes of a rule the form is about to save.
struct CompileCheck {
    enum class Verdict {
        // The browser compiles the rule.
        accepted,
        // The browser refuses it; `message` is its reason.
        rejected,
        // The browser could not be asked; `message` says why.
        unavailable,
    };

    Verdict verdict = Verdict::accepted;
    std::string message;
};

// The rule list the list writer would write for this one rule.
std::string singleRuleList(const CustomRule& rule);

// Has the browser stand-in compile the rule's list (`quillmere-browser-host
// compile FILE`, the file in the application's caches). Blocks until the
// browser answers: call it off the main thread.
CompileCheck checkRuleWithBrowser(const CustomRule& rule);

// The browser drops a hide rule whose selector it cannot use with this reason.
inline constexpr std::string_view kEmptyExtensionReason = "Empty extension.";

} // namespace qm
