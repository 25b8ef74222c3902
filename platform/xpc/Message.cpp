#include "platform/xpc/Message.h"

#include "platform/Utf8.h"

#include <bit>
#include <limits>
#include <unordered_set>

namespace platform::xpc {
namespace {

constexpr std::string_view kClassKey = "$class";

enum class Tag : std::uint8_t {
    nil = 0,
    falseValue = 1,
    trueValue = 2,
    integer = 3,
    string = 4,
    array = 5,
    object = 6,
    fileHandle = 7,
    // Fields of objects only.
    real = 8,
    data = 9,
    fieldArray = 10,
    dictionary = 11,
};

// Appends big-endian integers and counted strings; fails on what cannot be carried.
class Writer {
public:
    bool failed() const { return m_failed; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

    void fail() { m_failed = true; }
    void byte(std::uint8_t value) { m_bytes.push_back(value); }
    void tag(Tag value) { byte(static_cast<std::uint8_t>(value)); }
    void u32(std::uint32_t value) { bigEndian(value, 4); }
    void u64(std::uint64_t value) { bigEndian(value, 8); }

    // A count of elements or bytes; more than a u32 holds fails.
    void count(std::size_t value)
    {
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            fail();
            return;
        }
        u32(static_cast<std::uint32_t>(value));
    }

    void text(std::string_view value)
    {
        if (!isValidUtf8(value)) {
            fail();
            return;
        }
        bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    }

    void bytes(std::span<const std::uint8_t> value)
    {
        count(value.size());
        if (m_bytes.size() + value.size() > kMaxMessageSize) {
            fail();
            return;
        }
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    }

private:
    void bigEndian(std::uint64_t value, int size)
    {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    std::vector<std::uint8_t> m_bytes;
    bool m_failed = false;
};

class Encoder {
public:
    std::optional<EncodedMessage> encode(const Message& message)
    {
        m_out.byte(static_cast<std::uint8_t>(message.kind));
        m_out.u64(message.identifier);
        if (message.kind == Message::Kind::request) {
            m_out.text(message.selector);
        }
        m_out.count(message.values.size());
        for (const auto& value : message.values) {
            write(value, 0);
        }
        auto bytes = m_out.take();
        if (m_out.failed() || bytes.size() > kMaxMessageSize ||
            m_descriptors.size() > kMaxDescriptors) {
            return std::nullopt;
        }
        return EncodedMessage{std::move(bytes), std::move(m_descriptors)};
    }

private:
    void write(const Value& value, std::size_t depth)
    {
        if (value.isNil()) {
            m_out.tag(Tag::nil);
        } else if (const auto* boolean = value.get<bool>()) {
            m_out.tag(*boolean ? Tag::trueValue : Tag::falseValue);
        } else if (const auto* integer = value.get<std::int64_t>()) {
            m_out.tag(Tag::integer);
            m_out.u64(static_cast<std::uint64_t>(*integer));
        } else if (const auto* string = value.get<std::string>()) {
            m_out.tag(Tag::string);
            m_out.text(*string);
        } else if (const auto* array = value.get<Value::Array>()) {
            m_out.tag(Tag::array);
            m_out.count(array->size());
            for (const auto& element : *array) {
                nested(depth, [&](std::size_t inner) { write(element, inner); });
            }
        } else if (const auto* object = value.get<Object>()) {
            m_out.tag(Tag::object);
            writeObject(*object, depth);
        } else if (const auto* handle = value.get<FileHandle>()) {
            m_out.tag(Tag::fileHandle);
            m_out.count(m_descriptors.size());
            m_descriptors.push_back(handle->descriptor());
        }
    }

    void writeObject(const Object& object, std::size_t depth)
    {
        m_out.text(object.className());
        const auto* fields = object.archive().get<PlistDictionary>();
        if (!fields) {
            m_out.fail();
            return;
        }
        const std::size_t classEntries = fields->contains(kClassKey) ? 1 : 0;
        m_out.count(fields->size() - classEntries);
        for (const auto& entry : *fields) {
            if (entry.first == kClassKey) {
                continue;
            }
            if (entry.first.starts_with('$')) {
                m_out.fail(); // reserved for the archive itself
            }
            m_out.text(entry.first);
            nested(depth, [&](std::size_t inner) { writeField(entry.second, inner); });
        }
    }

    void writeField(const PlistValue& field, std::size_t depth)
    {
        if (const auto* boolean = field.get<bool>()) {
            m_out.tag(*boolean ? Tag::trueValue : Tag::falseValue);
        } else if (const auto* integer = field.get<std::int64_t>()) {
            m_out.tag(Tag::integer);
            m_out.u64(static_cast<std::uint64_t>(*integer));
        } else if (const auto* real = field.get<double>()) {
            m_out.tag(Tag::real);
            m_out.u64(std::bit_cast<std::uint64_t>(*real));
        } else if (const auto* string = field.get<std::string>()) {
            m_out.tag(Tag::string);
            m_out.text(*string);
        } else if (const auto* data = field.get<PlistData>()) {
            m_out.tag(Tag::data);
            m_out.bytes(*data);
        } else if (const auto* array = field.get<PlistArray>()) {
            m_out.tag(Tag::fieldArray);
            m_out.count(array->size());
            for (const auto& element : *array) {
                nested(depth, [&](std::size_t inner) { writeField(element, inner); });
            }
        } else if (const auto* dictionary = field.get<PlistDictionary>()) {
            m_out.tag(Tag::dictionary);
            m_out.count(dictionary->size());
            for (const auto& entry : *dictionary) {
                m_out.text(entry.first);
                nested(depth, [&](std::size_t inner) { writeField(entry.second, inner); });
            }
        } else {
            m_out.fail(); // null: property lists have no such value
        }
    }

    template <typename Write> void nested(std::size_t depth, Write&& write)
    {
        if (depth + 1 > kMaxNesting || m_out.failed()) {
            m_out.fail();
            return;
        }
        write(depth + 1);
    }

    Writer m_out;
    std::vector<int> m_descriptors;
};

// Reads big-endian integers and counted strings; any shortfall fails for good.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_position == m_bytes.size(); }
    void fail() { m_failed = true; }

    std::uint8_t byte() { return static_cast<std::uint8_t>(bigEndian(1)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(bigEndian(4)); }
    std::uint64_t u64() { return bigEndian(8); }

    // A count of elements, each at least one byte: more than are left fails.
    std::uint32_t count()
    {
        const auto value = u32();
        if (value > m_bytes.size() - m_position) {
            fail();
            return 0;
        }
        return value;
    }

    std::span<const std::uint8_t> bytes()
    {
        const auto size = count();
        if (m_failed) {
            return {};
        }
        const auto taken = m_bytes.subspan(m_position, size);
        m_position += size;
        return taken;
    }

    std::string text()
    {
        const auto taken = bytes();
        std::string value(taken.begin(), taken.end());
        if (!isValidUtf8(value)) {
            fail();
        }
        return value;
    }

private:
    std::uint64_t bigEndian(std::size_t size)
    {
        if (m_failed || size > m_bytes.size() - m_position) {
            fail();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < size; ++index) {
            value = (value << 8) | m_bytes[m_position++];
        }
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_failed = false;
};

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes, std::vector<FileDescriptor>& descriptors)
        : m_in(bytes)
        , m_descriptors(descriptors)
        , m_handles(descriptors.size())
    {
    }

    std::optional<Message> decode()
    {
        Message message;
        const auto kind = m_in.byte();
        if (kind != static_cast<std::uint8_t>(Message::Kind::request) &&
            kind != static_cast<std::uint8_t>(Message::Kind::reply)) {
            return std::nullopt;
        }
        message.kind = static_cast<Message::Kind>(kind);
        message.identifier = m_in.u64();
        if (message.kind == Message::Kind::request) {
            message.selector = m_in.text();
        }
        const auto count = m_in.count();
        for (std::uint32_t index = 0; index < count && !m_in.failed(); ++index) {
            message.values.push_back(value(0));
        }
        if (m_in.failed() || !m_in.atEnd()) {
            return std::nullopt;
        }
        return message;
    }

private:
    Value value(std::size_t depth)
    {
        switch (static_cast<Tag>(m_in.byte())) {
        case Tag::nil:
            return Value();
        case Tag::falseValue:
            return Value(false);
        case Tag::trueValue:
            return Value(true);
        case Tag::integer:
            return Value(static_cast<std::int64_t>(m_in.u64()));
        case Tag::string:
            return Value(m_in.text());
        case Tag::array: {
            Value::Array array;
            const auto count = m_in.count();
            for (std::uint32_t index = 0; index < count && enter(depth); ++index) {
                array.push_back(value(depth + 1));
            }
            return Value(std::move(array));
        }
        case Tag::object:
            return object(depth);
        case Tag::fileHandle:
            return fileHandle();
        default:
            m_in.fail();
            return Value();
        }
    }

    Value object(std::size_t depth)
    {
        auto className = m_in.text();
        if (className.empty()) {
            m_in.fail();
        }
        auto fields = entries(depth, true);
        return m_in.failed() ? Value()
                             : Value(Object::fromFields(std::move(className), std::move(fields)));
    }

    // Keys and fields, each key once; archives reserve keys beginning with "$".
    std::vector<PlistDictionary::Entry> entries(std::size_t depth, bool archiveKeys)
    {
        std::vector<PlistDictionary::Entry> entries;
        std::unordered_set<std::string> keys;
        const auto count = m_in.count();
        for (std::uint32_t index = 0; index < count && enter(depth); ++index) {
            auto key = m_in.text();
            if ((archiveKeys && key.starts_with('$')) || !keys.insert(key).second) {
                m_in.fail();
                break;
            }
            auto element = field(depth + 1);
            entries.emplace_back(std::move(key), std::move(element));
        }
        return entries;
    }

    PlistValue field(std::size_t depth)
    {
        switch (static_cast<Tag>(m_in.byte())) {
        case Tag::falseValue:
            return PlistValue(false);
        case Tag::trueValue:
            return PlistValue(true);
        case Tag::integer:
            return PlistValue(static_cast<std::int64_t>(m_in.u64()));
        case Tag::real:
            return PlistValue(std::bit_cast<double>(m_in.u64()));
        case Tag::string:
            return PlistValue(m_in.text());
        case Tag::data: {
            const auto bytes = m_in.bytes();
            return PlistValue(PlistData(bytes.begin(), bytes.end()));
        }
        case Tag::fieldArray: {
            PlistArray array;
            const auto count = m_in.count();
            for (std::uint32_t index = 0; index < count && enter(depth); ++index) {
                array.push_back(field(depth + 1));
            }
            return PlistValue(std::move(array));
        }
        case Tag::dictionary:
            return PlistValue(PlistDictionary(entries(depth, false)));
        default:
            m_in.fail();
            return PlistValue();
        }
    }

    Value fileHandle()
    {
        const auto index = m_in.u32();
        if (m_in.failed() || index >= m_handles.size()) {
            m_in.fail();
            return Value();
        }
        auto& handle = m_handles[index];
        if (!handle) {
            handle.emplace(std::move(m_descriptors[index]));
        }
        return Value(*handle);
    }

    // Whether one more level may be read; a level too deep fails.
    bool enter(std::size_t depth)
    {
        if (depth + 1 > kMaxNesting) {
            m_in.fail();
        }
        return !m_in.failed();
    }

    Reader m_in;
    std::vector<FileDescriptor>& m_descriptors;
    std::vector<std::optional<FileHandle>> m_handles;
};

} // namespace

std::optional<EncodedMessage> encodeMessage(const Message& message)
{
    return Encoder().encode(message);
}

std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes,
                                     std::vector<FileDescriptor>& descriptors)
{
    return Decoder(bytes, descriptors).decode();
}

} // namespace platform::xpc
