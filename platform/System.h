#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;

    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// The system versions that features wait for: 11.0 (symbol images, a banner
// delay, one alert text, the switch's accent colour) and 11.5 (built-in rule
// languages, the rule-list cap, the content blocker's reload type).
inline constexpr OperatingSystemVersion kMacOS11_0{11, 0, 0};
inline constexpr OperatingSystemVersion kMacOS11_5{11, 5, 0};

// "14", "11.4" or "11.5.2"; nothing for any other text.
std::optional<OperatingSystemVersion> parseOperatingSystemVersion(std::string_view text);

// The facts of the emulated platform that features depend on.
struct SystemFacts {
    OperatingSystemVersion operatingSystemVersion{14, 0, 0};
    std::int64_t safariServicesLevel = 5;
    // Tab reaches every control, as on the Linux desktops.
    bool fullKeyboardAccess = true;
    // The language code of the user's first preferred language ("ar").
    std::string firstPreferredLanguage = "en";
};

// The facts of this system: the defaults above, the macOS version from
// QUILLMERE_MACOS_VERSION ("11.4") and the preferred language from
// QUILLMERE_LANGUAGE, LANGUAGE, LC_ALL, LC_MESSAGES or LANG (the first set,
// "ar_EG.UTF-8" gives "ar"; "C" and "POSIX" name none). A test's override
// replaces them all.
SystemFacts systemFacts();

OperatingSystemVersion operatingSystemVersion();
bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version);
std::int64_t safariServicesLevel();
bool fullKeyboardAccess();
std::string firstPreferredLanguage();

// Replaces the system's facts for the lifetime of the object (tests only).
// Installing is not thread-safe; reading the facts while it is installed is.
class ScopedSystemOverride {
public:
    explicit ScopedSystemOverride(SystemFacts facts);
    ~ScopedSystemOverride();
    ScopedSystemOverride(const ScopedSystemOverride&) = delete;
    ScopedSystemOverride& operator=(const ScopedSystemOverride&) = delete;

private:
    std::optional<SystemFacts> m_previous;
};

} // namespace platform
