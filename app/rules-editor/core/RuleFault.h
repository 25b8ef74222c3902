#pragma once

#include <string>

namespace qm {

// The field of the rule form under which a fault's message is shown.
enum class FormSection {
    none = -1,
    urlFilter = 1,
    selector = 2,
};

// One input fault of the rule form: where its message goes and its English
// text (the localisation key).
struct RuleFault {
    FormSection section = FormSection::none;
    std::string message;

    friend bool operator==(const RuleFault&, const RuleFault&) = default;
};

} // namespace qm
