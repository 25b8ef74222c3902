/*
 * Checks, encodes and splits the newline-delimited JSON frames of the toolbar protocol, and
 * converts page-script user information between JSON and property lists. checkFrame parses a line
 * and picks a frame kind from the sender's table. The kind is matched by "type" and, for hooks,
 * requests and commands, by the string under its kind key. Each of the kind's field rules is then
 * checked against a FieldType; fields not listed in the rules are neither checked nor removed.
 * LineSplitter cuts lines from raw bytes before that, and encodeFrame applies the same
 * kMaxFrameBytes limit to outgoing frames. The plist conversions stop descending at kMaxNesting.
 */
#include "platform/safari/ToolbarProtocol.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace platform::toolbar_protocol {
namespace {

// Deeper user information is cut off rather than walked.
constexpr int kMaxNesting = 64;

// One accepted frame shape: a frame matches when its "type" equals type and, if kindKey is set,
// the string under kindKey equals kind; fields lists the rules checked after that match.
struct FrameKind {
    std::string_view type;
    std::string_view kindKey; // "hook", "request", "command"; empty for hello and reply
    std::string_view kind;
    std::span<const FieldRule> fields;
};

using enum FieldType;

// A frame may carry more fields than its table lists; only the listed ones are checked.
constexpr std::array kHelloFields{FieldRule{"servicesVersion", optionalInteger},
                                  FieldRule{"toolbarItemTakesImage", boolean},
                                  FieldRule{"popoverDismissable", boolean}};
constexpr std::array kReplyFields{FieldRule{"id", integer}, FieldRule{"value", any}};
constexpr std::array kPageMessageFields{FieldRule{"page", integer}, FieldRule{"name", string},
                                        FieldRule{"userInfo", object}};
constexpr std::array kValidateFields{FieldRule{"id", integer}, FieldRule{"window", integer}};
constexpr std::array kPopoverWillShowFields{FieldRule{"window", integer},
                                            FieldRule{"rect", optionalObject},
                                            FieldRule{"windowRect", optionalObject}};
constexpr std::array kWindowFields{FieldRule{"window", integer}};
constexpr std::array kBlockedFields{FieldRule{"page", integer}, FieldRule{"contentBlocker", string},
                                    FieldRule{"urls", stringArray}};
constexpr std::array kWillNavigateFields{FieldRule{"page", integer},
                                         FieldRule{"url", optionalString}};
constexpr std::array kPopoverClickFields{FieldRule{"id", integer}, FieldRule{"control", string}};
constexpr std::array kPopoverSelectFields{FieldRule{"id", integer}, FieldRule{"control", string},
                                          FieldRule{"index", integer}};
constexpr std::array kIdFields{FieldRule{"id", integer}};
constexpr std::array kIdWindowFields{FieldRule{"id", integer}, FieldRule{"window", integer}};
constexpr std::array kIdTabFields{FieldRule{"id", integer}, FieldRule{"tab", integer}};
constexpr std::array kIdPageFields{FieldRule{"id", integer}, FieldRule{"page", integer}};
constexpr std::array kReloadFields{FieldRule{"id", integer}, FieldRule{"identifier", string}};
constexpr std::array kSetImageFields{FieldRule{"item", integer},
                                     FieldRule{"image", optionalString}};
constexpr std::array kSetBadgeFields{FieldRule{"item", integer},
                                     FieldRule{"badge", optionalString}};
constexpr std::array kPageFields{FieldRule{"page", integer}};
// Commands that carry no fields pass as soon as their kind matches.
constexpr std::span<const FieldRule> kNoFields;

// Kinds accepted in frames from the host, selected by Sender::host; a hook whose name is not
// listed here is rejected as unknown.
constexpr std::array kHostFrames{
    FrameKind{kTypeHello, "", "", kHelloFields},
    FrameKind{kTypeReply, "", "", kReplyFields},
    FrameKind{kTypeHook, "hook", kHookMessage, kPageMessageFields},
    FrameKind{kTypeHook, "hook", kHookValidate, kValidateFields},
    FrameKind{kTypeHook, "hook", kHookPopoverWillShow, kPopoverWillShowFields},
    FrameKind{kTypeHook, "hook", kHookPopoverDidClose, kWindowFields},
    FrameKind{kTypeHook, "hook", kHookBlocked, kBlockedFields},
    FrameKind{kTypeHook, "hook", kHookWillNavigate, kWillNavigateFields},
    FrameKind{kTypeHook, "hook", kHookPopoverClick, kPopoverClickFields},
    FrameKind{kTypeHook, "hook", kHookPopoverSelect, kPopoverSelectFields},
    FrameKind{kTypeHook, "hook", kHookPopoverState, kIdFields},
};

// Kinds the extension may send; a hello or hook coming from the extension matches nothing and is
// rejected.
constexpr std::array kExtensionFrames{
    FrameKind{kTypeReply, "", "", kReplyFields},
    FrameKind{kTypeRequest, "request", kRequestActiveWindow, kIdFields},
    FrameKind{kTypeRequest, "request", kRequestActiveTab, kIdWindowFields},
    FrameKind{kTypeRequest, "request", kRequestActivePage, kIdTabFields},
    FrameKind{kTypeRequest, "request", kRequestToolbarItem, kIdWindowFields},
    FrameKind{kTypeRequest, "request", kRequestPageProperties, kIdPageFields},
    FrameKind{kTypeRequest, "request", kRequestContainingTab, kIdPageFields},
    FrameKind{kTypeRequest, "request", kRequestReloadContentBlocker, kReloadFields},
    FrameKind{kTypeCommand, "command", kCommandSetImage, kSetImageFields},
    FrameKind{kTypeCommand, "command", kCommandSetBadge, kSetBadgeFields},
    FrameKind{kTypeCommand, "command", kCommandDispatchMessage, kPageMessageFields},
    FrameKind{kTypeCommand, "command", kCommandReloadPage, kPageFields},
    FrameKind{kTypeCommand, "command", kCommandToolbarItemsNeedUpdate, kNoFields},
    FrameKind{kTypeCommand, "command", kCommandDismissPopover, kNoFields},
    FrameKind{kTypeCommand, "command", kCommandPopoverClosed, kNoFields},
};

// Non-negative integers may be held as unsigned, so those above INT64_MAX, such as
// 9223372036854775808, fail here instead of wrapping; a float such as 1.0 fails too.
bool isInt64(const Json& value)
{
    return value.is_number_integer() &&
           (!value.is_number_unsigned() ||
            value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
}

bool hasType(const Json* value, FieldType type)
{
    // A missing key and an explicit null both count as absent, so {"url":null} and a frame without
    // "url" both pass optionalString.
    const bool absent = value == nullptr || value->is_null();
    switch (type) {
    case integer:
        return value && isInt64(*value);
    case boolean:
        return value && value->is_boolean();
    case string:
        return value && value->is_string();
    case optionalString:
        return absent || value->is_string();
    case optionalInteger:
        return absent || isInt64(*value);
    case object:
        return value && value->is_object();
    case optionalObject:
        return absent || value->is_object();
    // Every element must be a string; an empty array passes.
    case stringArray:
        if (!value || !value->is_array()) {
            return false;
        }
        for (const auto& element : *value) {
            if (!element.is_string()) {
                return false;
            }
        }
        return true;
    // Only presence is required, so a reply with "value":null passes while one without "value"
    // fails.
    case any:
        return value != nullptr;
    }
    // Reached only for a FieldType value outside its enumerators.
    return false;
}

// The pointer refers into the frame and stays valid only while the frame does; null when the key
// is missing.
const Json* field(const Json& frame, std::string_view name)
{
    const auto found = frame.find(name);
    return found == frame.end() ? nullptr : &*found;
}

// The first table entry whose type matches and whose kind string matches, when it has a kind key,
// wins.
const FrameKind* findKind(const Json& frame, Sender sender)
{
    const auto* type = field(frame, "type");
    if (!type || !type->is_string()) {
        return nullptr;
    }
    const std::span<const FrameKind> kinds = sender == Sender::host
                                                 ? std::span<const FrameKind>(kHostFrames)
                                                 : std::span<const FrameKind>(kExtensionFrames);
    for (const auto& kind : kinds) {
        if (*type != kind.type) {
            continue;
        }
        // hello and reply are identified by their type alone.
        if (kind.kindKey.empty()) {
            return &kind;
        }
        const auto* name = field(frame, kind.kindKey);
        if (name && name->is_string() && *name == kind.kind) {
            return &kind;
        }
    }
    return nullptr;
}

// Callers that do not want the reason pass null.
void fail(std::string* why, std::string reason)
{
    if (why) {
        *why = std::move(reason);
    }
}

// Declared ahead because the array and dictionary converters call back into it.
PlistValue plistFromJsonValue(const Json& value, int depth);

PlistArray plistArrayFromJson(const Json& array, int depth)
{
    PlistArray result;
    for (const auto& element : array) {
        // Null elements are skipped, so [1,null,2] becomes two elements; at depth 64 every element
        // is dropped.
        if (!element.is_null() && depth < kMaxNesting) {
            result.push_back(plistFromJsonValue(element, depth + 1));
        }
    }
    return result;
}

PlistDictionary plistDictionaryFromJson(const Json& object, int depth)
{
    PlistDictionary result;
    for (const auto& [key, element] : object.items()) {
        // Null values are left out, so {"a":null} becomes an empty dictionary.
        if (!element.is_null() && depth < kMaxNesting) {
            result.set(key, plistFromJsonValue(element, depth + 1));
        }
    }
    return result;
}

PlistValue plistFromJsonValue(const Json& value, int depth)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        // Unsigned values up to INT64_MAX stay integers; larger ones become double and lose
        // precision beyond 2^53.
        return isInt64(value) ? PlistValue(value.get<std::int64_t>())
                              : PlistValue(value.get<double>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::array:
        return plistArrayFromJson(value, depth);
    case Json::value_t::object:
        return plistDictionaryFromJson(value, depth);
    default:
        // Null elements never get here because their containers skip them, so only binary and
        // discarded values produce this default.
        return {};
    }
}

std::optional<Json> jsonFromPlistValue(const PlistValue& value, int depth)
{
    // The top dictionary is depth 0, so a value more than 64 levels below it is dropped, while its
    // container keeps its other entries.
    if (depth > kMaxNesting) {
        return std::nullopt;
    }
    if (const auto* flag = value.get<bool>()) {
        return Json(*flag);
    }
    if (const auto* number = value.get<std::int64_t>()) {
        return Json(*number);
    }
    if (const auto* number = value.get<double>()) {
        return Json(*number);
    }
    if (const auto* text = value.get<std::string>()) {
        return Json(*text);
    }
    if (const auto* array = value.get<PlistArray>()) {
        // Elements that do not convert are left out, so the array may shrink.
        auto result = Json::array();
        for (const auto& element : *array) {
            if (auto converted = jsonFromPlistValue(element, depth + 1)) {
                result.push_back(std::move(*converted));
            }
        }
        return result;
    }
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        auto result = Json::object();
        // Keys whose values are null or data disappear from the resulting object.
        for (const auto& [key, element] : *dictionary) {
            if (auto converted = jsonFromPlistValue(element, depth + 1)) {
                result[key] = std::move(*converted);
            }
        }
        return result;
    }
    return std::nullopt; // null and data
}

} // namespace

std::optional<Json> checkFrame(std::string_view line, Sender sender, std::string* why)
{
    // The false argument stops parse errors from throwing and yields a discarded value instead; an
    // array or scalar is refused the same way as bad text.
    auto frame = Json::parse(line, nullptr, false);
    if (frame.is_discarded() || !frame.is_object()) {
        fail(why, "not a JSON object");
        return std::nullopt;
    }
    const auto* kind = findKind(frame, sender);
    if (!kind) {
        fail(why, "unknown frame");
        return std::nullopt;
    }
    // Checking stops at the first failing rule, and that rule's name goes into *why.
    for (const auto& rule : kind->fields) {
        if (!hasType(field(frame, rule.name), rule.type)) {
            fail(why, "field \"" + std::string(rule.name) + "\" missing or of the wrong type");
            return std::nullopt;
        }
    }
    return frame;
}

std::optional<std::string> encodeFrame(const Json& frame)
{
    // A compact dump; invalid UTF-8 in a string is replaced with U+FFFD instead of throwing. The
    // limit covers the line without its newline, the same measure LineSplitter uses.
    auto line = frame.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (line.size() > kMaxFrameBytes) {
        return std::nullopt;
    }
    line.push_back('\n');
    return line;
}

void LineSplitter::append(std::string_view bytes)
{
    if (m_broken) {
        return;
    }
    // Consumed bytes stay before m_start and are erased only once they make up at least half the
    // buffer, so each erase moves no more bytes than were consumed.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
    // Only the first unconsumed line is measured here; later lines are measured by next() as they
    // come up. With the 1 MiB limit, 1 MiB + 1 bytes without a newline breaks the stream, while
    // exactly 1 MiB waits for more.
    const auto newline = m_buffer.find('\n', m_start);
    const auto pending = (newline == std::string::npos ? m_buffer.size() : newline) - m_start;
    if (pending > kMaxFrameBytes) {
        m_broken = true;
        // Once broken, the buffer is freed and every later append or next does nothing.
        m_buffer.clear();
        m_start = 0;
    }
}

std::optional<std::string> LineSplitter::next()
{
    if (m_broken) {
        return std::nullopt;
    }
    const auto newline = m_buffer.find('\n', m_start);
    if (newline == std::string::npos) {
        return std::nullopt;
    }
    // m_start moves past the newline; the bytes stay in the buffer until append compacts them.
    std::string line = m_buffer.substr(m_start, newline - m_start);
    m_start = newline + 1;
    // The next line may now be the one over the limit.
    const auto following = m_buffer.find('\n', m_start);
    if ((following == std::string::npos ? m_buffer.size() : following) - m_start > kMaxFrameBytes) {
        m_broken = true;
    }
    return line;
}

PlistDictionary plistFromJson(const Json& object)
{
    // Anything that is not an object yields an empty dictionary instead of failing.
    return object.is_object() ? plistDictionaryFromJson(object, 0) : PlistDictionary{};
}

Json jsonFromPlist(const PlistDictionary& dictionary)
{
    return jsonFromPlistValue(PlistValue(dictionary), 0).value_or(Json::object());
}

Json jsonFromRectangle(const std::optional<Rectangle>& rectangle)
{
    // A missing rectangle becomes JSON null, the protocol's absent, which optionalObject fields
    // such as "rect" accept.
    if (!rectangle) {
        return nullptr;
    }
    return Json{{"x", rectangle->x},
                {"y", rectangle->y},
                {"width", rectangle->width},
                {"height", rectangle->height}};
}

std::optional<Rectangle> rectangleFromJson(const Json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    Rectangle rectangle;
    // All four keys must be numbers, integer or float, each read as double; any extra keys are
    // ignored.
    for (auto [name, target] :
         {std::pair{"x", &rectangle.x}, std::pair{"y", &rectangle.y},
          std::pair{"width", &rectangle.width}, std::pair{"height", &rectangle.height}}) {
        const auto* number = field(value, name);
        // One bad key fails the whole rectangle, even after the others were read.
        if (!number || !number->is_number()) {
            return std::nullopt;
        }
        *target = number->get<double>();
    }
    return rectangle;
}

} // namespace platform::toolbar_protocol
