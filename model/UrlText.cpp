/*
 * Each reader calls componentsOf(), which converts the text with IDNA and then parses it, so each
 * call does its own single parse.
 */
#include "model/UrlText.h"

#include "platform/Idna.h"
#include "platform/UrlComponents.h"

namespace qm {
namespace {

std::optional<platform::UrlComponents> componentsOf(std::string_view url)
{
    return platform::UrlComponents::parse(platform::idnaToAscii(url));
}

} // namespace

OptString hostFromURL(std::string_view url)
{
    const auto components = componentsOf(url);
    return components ? components->host : std::nullopt;
}

OptString schemeFromURL(std::string_view url)
{
    const auto components = componentsOf(url);
    return components ? components->scheme : std::nullopt;
}

OptString schemeAndHostFromURL(std::string_view url)
{
    const auto components = componentsOf(url);
    // Both parts are needed; a text with a scheme but no host gives nothing.
    if (!components || !components->scheme || !components->host)
        return std::nullopt;
    return *components->scheme + "://" + *components->host;
}

} // namespace qm
