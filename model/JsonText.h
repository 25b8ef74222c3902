#pragma once

#include <string>
#include <string_view>

namespace qm {

// Compact JSON text written straight into a string, byte for byte as
// nlohmann::json's dump(-1, ' ', false, replace) writes the same values: no
// spaces, non-ASCII text as it is, text that is not valid UTF-8 with U+FFFD in
// place of each bad sequence. The caller writes object keys in sorted order,
// as that dump does.
class JsonText {
public:
    explicit JsonText(std::string& out)
        : m_out(out)
    {
    }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member; a comma goes before it unless it is the first.
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);

private:
    // A comma before every value or key but the first of its container.
    void separate();

    std::string& m_out;
    bool m_first = true;
    // Set by key(): the value that follows takes no comma.
    bool m_afterKey = false;
};

// The text as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

} // namespace qm
