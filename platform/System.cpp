/*
 * Works out the facts of the emulated platform. When a test's override is installed it is returned
 * whole; otherwise the defaults of SystemFacts are used, with the macOS version and the preferred
 * language read from the environment. With no override the environment is read again on every
 * call, because each accessor below goes through systemFacts. ScopedSystemOverride swaps its facts
 * into the one static slot and puts back what was there when it goes, so overrides nest if they
 * are destroyed in reverse order.
 */
#include "platform/System.h"

#include <charconv>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

std::optional<SystemFacts>& installedFacts()
{
    static std::optional<SystemFacts> facts;
    return facts;
}

std::string_view environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

std::optional<std::int64_t> parseComponent(std::string_view text)
{
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, text with anything after the digits, and negative numbers (which from_chars
    // accepts for a signed type) are all refused: "11" gives 11, while "1a" and "-1" give nothing.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

// The language of a locale name: "ar_EG.UTF-8@latin" gives "ar"; nothing for
// the portable locales and for an empty name.
std::optional<std::string> languageOfLocale(std::string_view locale)
{
    // find_first_of gives npos when there is no separator, and substr then keeps the whole name:
    // "en-US" gives "en", and "C.UTF-8" gives "C" and so nothing.
    const auto language = locale.substr(0, locale.find_first_of("_.@-"));
    if (language.empty() || language == "C" || language == "POSIX") {
        return std::nullopt;
    }
    return std::string(language);
}

std::string preferredLanguageFromEnvironment()
{
    // The interface language chosen for this run ("ar", "en") comes first.
    if (auto language = languageOfLocale(environmentValue("QUILLMERE_LANGUAGE"))) {
        return *language;
    }
    // LANGUAGE is a list of locales in order of preference.
    const auto list = environmentValue("LANGUAGE");
    // Only the first entry counts: "fr:de" gives "fr". An empty or portable first entry falls
    // through to the locale variables.
    if (auto language = languageOfLocale(list.substr(0, list.find(':')))) {
        return *language;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = environmentValue(name);
        if (value.empty()) {
            continue;
        }
        // The first variable that is set decides, even when it names no language: LC_ALL=C gives
        // "en" without looking at LANG.
        return languageOfLocale(value).value_or("en");
    }
    return "en";
}

} // namespace

std::optional<OperatingSystemVersion> parseOperatingSystemVersion(std::string_view text)
{
    std::int64_t components[3] = {0, 0, 0};
    std::size_t count = 0;
    while (true) {
        const auto dot = text.find('.');
        const auto component = parseComponent(text.substr(0, dot));
        if (!component || count == 3) {
            return std::nullopt;
        }
        components[count++] = *component;
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return OperatingSystemVersion{components[0], components[1], components[2]};
}

SystemFacts systemFacts()
{
    if (const auto& installed = installedFacts()) {
        return *installed;
    }
    SystemFacts facts;
    // An unset or unparsable variable keeps the default 14.0.0.
    if (const auto version =
            parseOperatingSystemVersion(environmentValue("QUILLMERE_MACOS_VERSION"))) {
        facts.operatingSystemVersion = *version;
    }
    facts.firstPreferredLanguage = preferredLanguageFromEnvironment();
    return facts;
}

OperatingSystemVersion operatingSystemVersion()
{
    return systemFacts().operatingSystemVersion;
}

bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version)
{
    return operatingSystemVersion() >= version;
}

std::int64_t safariServicesLevel()
{
    return systemFacts().safariServicesLevel;
}

bool fullKeyboardAccess()
{
    return systemFacts().fullKeyboardAccess;
}

std::string firstPreferredLanguage()
{
    return systemFacts().firstPreferredLanguage;
}

ScopedSystemOverride::ScopedSystemOverride(SystemFacts facts)
    : m_previous(std::exchange(installedFacts(), std::move(facts)))
{
}

ScopedSystemOverride::~ScopedSystemOverride()
{
    installedFacts() = std::move(m_previous);
}

} // namespace platform
