/*
 * Turns the content of a change token into compact JSON bytes and back. Encoding always writes the
 * same seven keys, with a version. Decoding accepts only an object of exactly those keys with the
 * right types, the current version and a known kind, so any other bytes give nothing.
 */
#include "platform/cloudkit/ChangeTokenCodec.h"

#include <nlohmann/json.hpp>

namespace platform::ck {
namespace {

// Decoding refuses any other "v", so changing this makes every token handed out before it
// unreadable.
constexpr int kTokenVersion = 1;

const char* kindName(ChangeTokenContent::Kind kind)
{
    // Decoding compares against these same names, so the two directions stay in step.
    return kind == ChangeTokenContent::Kind::database ? "database" : "zone";
}

} // namespace

ServerChangeToken encodeChangeToken(const ChangeTokenContent& content)
{
    const nlohmann::json object = {
        {"v", kTokenVersion},
        {"kind", kindName(content.kind)},
        {"container", content.scope.container},
        {"user", content.scope.user},
        {"zone", content.zoneName},
        {"epoch", content.epoch},
        {"change", content.changeNumber},
    };
    // Compact, and invalid UTF-8 in a name is written with replacement characters instead of
    // throwing.
    const auto text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return ServerChangeToken{{text.begin(), text.end()}};
}

std::optional<ChangeTokenContent> decodeChangeToken(const ServerChangeToken& token)
{
    // Parsed with exceptions off: malformed bytes give a discarded value, which fails the object
    // check below.
    const auto object = nlohmann::json::parse(token.data.begin(), token.data.end(), nullptr, false);
    const auto isText = [&](const char* key) {
        return object.contains(key) && object.at(key).is_string();
    };
    const auto isInteger = [&](const char* key) {
        return object.contains(key) && object.at(key).is_number_integer();
    };
    // "v" is read only after its type is checked, so the get cannot throw; an extra or missing key
    // fails the size test.
    if (!object.is_object() || object.size() != 7 || !isInteger("v") ||
        object.at("v").get<std::int64_t>() != kTokenVersion || !isText("kind") ||
        !isText("container") || !isText("user") || !isText("zone") || !isInteger("epoch") ||
        !isInteger("change")) {
        return std::nullopt;
    }
    ChangeTokenContent content;
    const auto& kind = object.at("kind").get_ref<const std::string&>();
    if (kind == kindName(ChangeTokenContent::Kind::database)) {
        content.kind = ChangeTokenContent::Kind::database;
    } else if (kind == kindName(ChangeTokenContent::Kind::zone)) {
        content.kind = ChangeTokenContent::Kind::zone;
    } else {
        return std::nullopt;
    }
    content.scope = {object.at("container").get<std::string>(),
                     object.at("user").get<std::string>()};
    content.zoneName = object.at("zone").get<std::string>();
    content.epoch = object.at("epoch").get<std::int64_t>();
    content.changeNumber = object.at("change").get<std::int64_t>();
    return content;
}

} // namespace platform::ck
