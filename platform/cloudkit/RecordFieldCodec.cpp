#include "platform/cloudkit/RecordFieldCodec.h"

#include "platform/Utf8.h"
#include "platform/cloudkit/HexText.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace platform::ck {
namespace {

using nlohmann::json;

// The tagged form of one value; nothing for one that cannot be kept.
std::optional<json> encodeValue(const CKRecordValue& value)
{
    struct Encoder {
        std::optional<json> operator()(const CKNone&) const { return std::nullopt; }
        std::optional<json> operator()(const std::string& text) const
        {
            return isValidUtf8(text) ? std::optional<json>(json{{"string", text}}) : std::nullopt;
        }
        std::optional<json> operator()(std::int64_t integer) const
        {
            return json{{"int64", integer}};
        }
        std::optional<json> operator()(double real) const
        {
            return std::isfinite(real) ? std::optional<json>(json{{"double", real}}) : std::nullopt;
        }
        std::optional<json> operator()(const CKReference& reference) const
        {
            const auto& id = reference.recordID;
            if (!isValidUtf8(id.recordName) || !isValidUtf8(id.zoneName)) {
                return std::nullopt;
            }
            return json{{"reference", {{"name", id.recordName}, {"zone", id.zoneName}}}};
        }
        std::optional<json> operator()(const std::vector<std::uint8_t>& bytes) const
        {
            return json{{"bytes", hexFromBytes(bytes)}};
        }
    };
    return std::visit(Encoder{}, value);
}

std::optional<CKRecordValue> decodeValue(const json& tagged)
{
    if (!tagged.is_object() || tagged.size() != 1) {
        return std::nullopt;
    }
    const auto entry = tagged.begin();
    const auto& tag = entry.key();
    const auto& value = entry.value();
    if (tag == "string" && value.is_string()) {
        return value.get<std::string>();
    }
    if (tag == "int64" && value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (tag == "double" && value.is_number()) {
        return value.get<double>();
    }
    if (tag == "reference" && value.is_object() && value.size() == 2 && value.contains("name") &&
        value.contains("zone") && value.at("name").is_string() && value.at("zone").is_string()) {
        return CKReference{
            {value.at("name").get<std::string>(), value.at("zone").get<std::string>()}};
    }
    if (tag == "bytes" && value.is_string()) {
        if (auto bytes = bytesFromHex(value.get_ref<const std::string&>())) {
            return std::move(*bytes);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> encodeRecordFields(const Record::Fields& fields)
{
    auto object = json::object();
    for (const auto& [key, value] : fields) {
        if (std::holds_alternative<CKNone>(value)) {
            continue;
        }
        auto tagged = encodeValue(value);
        if (!tagged || !isValidUtf8(key)) {
            return std::nullopt;
        }
        object[key] = std::move(*tagged);
    }
    return object.dump();
}

std::optional<Record::Fields> decodeRecordFields(std::string_view text)
{
    const auto object = json::parse(text, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    Record::Fields fields;
    for (const auto& [key, tagged] : object.items()) {
        auto value = decodeValue(tagged);
        if (!value) {
            return std::nullopt;
        }
        fields.emplace(key, std::move(*value));
    }
    return fields;
}

} // namespace platform::ck
