/*
 * Turns a record's fields into the tagged JSON text the cloud store keeps, and back. Encoding
 * builds an nlohmann::json object through encodeValue and gives up on the whole record when any
 * key or value cannot be kept. Decoding never builds a document: json::sax_parse drives
 * TaggedFieldsReader, a state machine in which m_at says where in the nesting the parser stands
 * and m_tag says which kind the coming value must be. Any event out of place returns false, which
 * stops the parse, and only a reader that closed the outer object yields fields.
 */
#include "platform/cloudkit/RecordFieldCodec.h"

#include "platform/Utf8.h"
#include "platform/cloudkit/HexText.h"

#include <cmath>
#include <limits>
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
            // NaN and the infinities are refused because JSON has no literal for them.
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
            // Bytes are stored as hex text, and the reader turns them back with bytesFromHex.
            return json{{"bytes", hexFromBytes(bytes)}};
        }
    };
    // std::visit picks the Encoder overload for the alternative the value holds.
    return std::visit(Encoder{}, value);
}

// A reader of the stored fields that builds them while it parses: no
// document, no copy. It refuses anything but the tagged form.
class TaggedFieldsReader {
public:
    // Null, booleans, binary values and arrays never occur in the tagged form, so each of them
    // ends the parse.
    bool null() { return false; }
    bool boolean(bool) { return false; }

    bool number_integer(json::number_integer_t integer)
    {
        if (m_at != At::tagValue) {
            return false;
        }
        if (m_tag == Tag::int64) {
            return take(std::int64_t{integer});
        }
        // A double written without a fraction or exponent arrives as an integer and is kept as a
        // double, e.g. {"double": 3} gives 3.0.
        return m_tag == Tag::real && take(static_cast<double>(integer));
    }

    bool number_unsigned(json::number_unsigned_t integer)
    {
        // Above the int64 maximum an unsigned number fits only a double: {"double":
        // 18446744073709551615} becomes about 1.8e19, while the same number under an int64 tag is
        // refused. Smaller numbers take the signed path.
        if (integer >
            static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return m_at == At::tagValue && m_tag == Tag::real && take(static_cast<double>(integer));
        }
        return number_integer(static_cast<json::number_integer_t>(integer));
    }

    bool number_float(json::number_float_t real, const std::string&)
    {
        return m_at == At::tagValue && m_tag == Tag::real && take(real);
    }

    bool string(std::string& text)
    {
        // A string right after a reference's name or zone key fills the part that referenceKey
        // chose, and the reader then waits for the next part.
        if (m_at == At::referencePart) {
            *m_referencePart = std::move(text);
            m_at = At::inReference;
            return true;
        }
        if (m_at != At::tagValue) {
            return false;
        }
        if (m_tag == Tag::text) {
            return take(std::move(text));
        }
        if (m_tag == Tag::bytes) {
            // When bytesFromHex gives nothing, the whole parse fails rather than storing empty
            // bytes.
            auto bytes = bytesFromHex(text);
            return bytes && take(std::move(*bytes));
        }
        return false;
    }

    bool binary(json::binary_t&) { return false; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }

    // Objects nest three deep: the fields, each field's tagged wrapper, and a reference's parts.
    // An object anywhere else is refused.
    bool start_object(std::size_t)
    {
        switch (m_at) {
        case At::start:
            m_at = At::inFields;
            return true;
        case At::fieldValue:
            m_at = At::inTagged;
            return true;
        case At::tagValue:
            if (m_tag != Tag::reference) {
                return false;
            }
            // Both parts are cleared so that each reference starts empty and referenceKey can spot
            // a repeated key.
            m_referenceName.reset();
            m_referenceZone.reset();
            m_at = At::inReference;
            return true;
        default:
            return false;
        }
    }

    bool key(std::string& name)
    {
        switch (m_at) {
        case At::inFields:
            m_key = std::move(name);
            m_at = At::fieldValue;
            return true;
        case At::inTagged:
            // An unknown tag stops the parse. A second key in the same wrapper is refused, because
            // after its value m_at is tagged, not inTagged.
            m_tag = tagNamed(name);
            m_at = At::tagValue;
            return m_tag != Tag::unknown;
        case At::inReference:
            return referenceKey(name);
        default:
            return false;
        }
    }

    bool end_object()
    {
        switch (m_at) {
        case At::inFields:
            m_at = At::end;
            return true;
        case At::tagged:
            // A field key given twice keeps its last value, since insert_or_assign overwrites.
            m_fields.insert_or_assign(std::move(m_key), std::move(m_value));
            m_at = At::inFields;
            return true;
        case At::inReference:
            // A reference needs both parts. For example, {"reference": {"name": "a"}} closes here
            // without a zone and fails.
            return m_referenceName && m_referenceZone &&
                   take(CKReference{{std::move(*m_referenceName), std::move(*m_referenceZone)}});
        default:
            return false;
        }
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }

    std::optional<Record::Fields> fields() &&
    {
        // Only a parse that closed the outer object yields fields; a reader stopped earlier yields
        // nothing.
        return m_at == At::end ? std::optional(std::move(m_fields)) : std::nullopt;
    }

private:
    enum class At {
        start,
        inFields,      // between fields
        fieldValue,    // after a field's key
        inTagged,      // in a field's value, before its tag
        tagValue,      // after the tag
        inReference,   // in a reference, between its parts
        referencePart, // after a reference part's key
        tagged,        // after the tagged value, before the end of its object
        end,
    };
    enum class Tag { unknown, text, int64, real, reference, bytes };

    static Tag tagNamed(std::string_view name)
    {
        static constexpr std::pair<std::string_view, Tag> kTags[] = {
            {"string", Tag::text},         {"int64", Tag::int64}, {"double", Tag::real},
            {"reference", Tag::reference}, {"bytes", Tag::bytes},
        };
        for (const auto& [tagName, tag] : kTags) {
            if (name == tagName) {
                return tag;
            }
        }
        return Tag::unknown;
    }

    // False for another key or one given twice.
    bool referenceKey(std::string_view name)
    {
        // m_referencePart points at the part the next string fills; a part that is already set
        // means the key was repeated.
        m_referencePart = name == "name"   ? &m_referenceName
                          : name == "zone" ? &m_referenceZone
                                           : nullptr;
        if (!m_referencePart || *m_referencePart) {
            return false;
        }
        m_at = At::referencePart;
        return true;
    }

    // Every accepted scalar or reference ends here, moving to tagged so that only the wrapper's
    // closing brace may follow.
    bool take(CKRecordValue value)
    {
        m_value = std::move(value);
        m_at = At::tagged;
        return true;
    }

    At m_at = At::start;
    Tag m_tag = Tag::unknown;
    std::string m_key;
    CKRecordValue m_value;
    std::optional<std::string> m_referenceName;
    std::optional<std::string> m_referenceZone;
    std::optional<std::string>* m_referencePart = nullptr;
    Record::Fields m_fields;
};

} // namespace

std::optional<std::string> encodeRecordFields(const Record::Fields& fields)
{
    auto object = json::object();
    for (const auto& [key, value] : fields) {
        if (std::holds_alternative<CKNone>(value)) {
            continue;
        }
        auto tagged = encodeValue(value);
        // One value or key that cannot be kept fails the whole encoding, so no partial record is
        // written.
        if (!tagged || !isValidUtf8(key)) {
            return std::nullopt;
        }
        object[key] = std::move(*tagged);
    }
    // nlohmann's default object keeps its keys sorted, so equal fields always dump to equal
    // compact text.
    return object.dump();
}

std::optional<Record::Fields> decodeRecordFields(std::string_view text)
{
    TaggedFieldsReader reader;
    // sax_parse returns false on malformed JSON or as soon as any reader callback does.
    if (!json::sax_parse(text, &reader)) {
        return std::nullopt;
    }
    return std::move(reader).fields();
}

} // namespace platform::ck
