/*
 * Encodes and decodes connection messages: a kind byte, an identifier, a selector for requests
 * only, a value count, then tagged values. Encoder writes everything except archived object fields
 * into one buffer and records where each object's fields belong, so EncodedMessage can hand them
 * to the socket as separate pieces. File handles become indexes into the frame's descriptor list.
 * Decoder reads the same layout, checks object fields and keeps them in wire form, and maps each
 * index back to a FileHandle. Both cap nesting at kMaxNesting, and any error fails the whole
 * message.
 */
#include "platform/xpc/Message.h"

#include "platform/xpc/Wire.h"

#include <algorithm>

namespace platform::xpc {
namespace {

using wire::Tag;

// Room for a tag and the longest number.
constexpr std::size_t kValueOverhead = 11;

// About the size a value takes of the message's own bytes, so that they are
// made in one piece.
std::size_t sizeEstimate(const Value& value)
{
    if (const auto* string = value.get<std::string>()) {
        return kValueOverhead + string->size();
    }
    // An object's fields travel as a separate piece, so only its tag and class name count here.
    if (const auto* object = value.get<Object>()) {
        return kValueOverhead * 2 + object->className().size();
    }
    // Other values cost the overhead, and arrays add their elements. Example: an array of two
    // 3-character strings estimates 11 + 14 + 14 = 39.
    std::size_t size = kValueOverhead;
    if (const auto* array = value.get<Value::Array>()) {
        for (const auto& element : *array) {
            size += sizeEstimate(element);
        }
    }
    return size;
}

class Encoder {
public:
    std::optional<EncodedMessage> encode(Message& message)
    {
        // Three overheads for the kind, identifier and value count, plus the selector; the
        // reservation is capped at kMaxMessageSize.
        std::size_t estimate = kValueOverhead * 3 + message.selector.size();
        for (const auto& value : message.values) {
            estimate += sizeEstimate(value);
        }
        m_out.reserve(std::min(estimate, kMaxMessageSize));
        m_out.byte(static_cast<std::uint8_t>(message.kind));
        m_out.unsignedNumber(message.identifier);
        // Replies carry no selector; Decoder checks the same condition when reading.
        if (message.kind == Message::Kind::request) {
            m_out.text(message.selector);
        }
        m_out.unsignedNumber(message.values.size());
        for (const auto& value : message.values) {
            write(value, 0);
        }
        // The last test keeps own bytes plus inserted fields within kMaxMessageSize without
        // overflowing, so the frame fits FrameSocket's limit; any failure makes encodeMessage
        // return nullopt.
        if (m_out.failed() || m_fileHandles.size() > kMaxDescriptors ||
            m_insertedSize > kMaxMessageSize - m_out.size()) {
            return std::nullopt;
        }
        // The values move into the result after the inserts were recorded from their objects.
        return EncodedMessage{m_out.take(), std::move(m_inserts), std::move(m_fileHandles),
                              std::move(message.values)};
    }

private:
    void write(const Value& value, std::size_t depth)
    {
        // Going past kMaxNesting fails the writer, which stops the recursion; every later write
        // returns at once because the writer stays failed.
        if (depth > kMaxNesting) {
            m_out.fail();
        }
        if (m_out.failed()) {
            return;
        }
        if (value.isNil()) {
            m_out.tag(Tag::nil);
        } else if (const auto* boolean = value.get<bool>()) {
            m_out.tag(*boolean ? Tag::trueValue : Tag::falseValue);
        } else if (const auto* integer = value.get<std::int64_t>()) {
            m_out.tag(Tag::integer);
            m_out.signedNumber(*integer);
        } else if (const auto* string = value.get<std::string>()) {
            m_out.tag(Tag::string);
            m_out.text(*string);
        } else if (const auto* array = value.get<Value::Array>()) {
            m_out.tag(Tag::array);
            m_out.unsignedNumber(array->size());
            for (const auto& element : *array) {
                write(element, depth + 1);
            }
        } else if (const auto* object = value.get<Object>()) {
            // An object that cannot be carried, or whose fields alone exceed the limit, fails the
            // whole message.
            if (!object->isCarriable() || object->wireFields().size() > kMaxMessageSize) {
                m_out.fail();
                return;
            }
            m_out.tag(Tag::object);
            m_out.text(object->className());
            // The insert's position is the end of the class name, where the fields go in the sent
            // bytes; none of the field bytes are written to m_out.
            m_inserts.push_back({m_out.size(), object->wireFields()});
            m_insertedSize += object->wireFields().size();
        } else if (const auto* handle = value.get<FileHandle>()) {
            m_out.tag(Tag::fileHandle);
            // The handle is written as its index in m_fileHandles, which is the order of the
            // descriptors sent with the frame; the same handle given twice takes two indexes.
            m_out.unsignedNumber(m_fileHandles.size());
            m_fileHandles.push_back(*handle);
        }
    }

    wire::Writer m_out;
    std::vector<EncodedMessage::Insert> m_inserts;
    std::size_t m_insertedSize = 0;
    std::vector<FileHandle> m_fileHandles;
};

class Decoder {
public:
    // m_handles has one empty slot per received descriptor, filled the first time its index is
    // read.
    Decoder(std::span<const std::uint8_t> bytes, std::vector<FileDescriptor>& descriptors)
        : m_in(bytes)
        , m_descriptors(descriptors)
        , m_handles(descriptors.size())
    {
    }

    std::optional<Message> decode()
    {
        Message message;
        // The first byte is cast to a kind; any byte other than request or reply fails the
        // message.
        const auto kind = static_cast<Message::Kind>(m_in.tag());
        if (kind != Message::Kind::request && kind != Message::Kind::reply) {
            return std::nullopt;
        }
        message.kind = kind;
        message.identifier = m_in.unsignedNumber();
        if (kind == Message::Kind::request) {
            message.selector = std::string(m_in.text());
        }
        const auto count = m_in.count();
        // The loop also stops on failure, so a large stated count cannot run on after the reader
        // failed.
        for (std::size_t index = 0; index < count && !m_in.failed(); ++index) {
            message.values.push_back(value(0));
        }
        // Bytes left after the last value make the message invalid.
        if (m_in.failed() || !m_in.atEnd()) {
            return std::nullopt;
        }
        return message;
    }

private:
    Value value(std::size_t depth)
    {
        if (depth > kMaxNesting) {
            m_in.fail();
        }
        if (m_in.failed()) {
            return Value();
        }
        switch (m_in.tag()) {
        case Tag::nil:
            return Value();
        case Tag::falseValue:
            return Value(false);
        case Tag::trueValue:
            return Value(true);
        case Tag::integer:
            return Value(m_in.signedNumber());
        case Tag::string:
            return Value(m_in.text());
        case Tag::array: {
            Value::Array array;
            const auto count = m_in.count();
            for (std::size_t index = 0; index < count && !m_in.failed(); ++index) {
                array.push_back(value(depth + 1));
            }
            return Value(std::move(array));
        }
        case Tag::object:
            return object();
        case Tag::fileHandle:
            return fileHandle();
        // An unknown tag fails the reader; the nil returned is never used, because decode then
        // returns nullopt.
        default:
            m_in.fail();
            return Value();
        }
    }

    // The fields are checked here and kept in their wire form.
    Value object()
    {
        const auto className = m_in.text();
        // An empty class name fails the message.
        if (className.empty()) {
            m_in.fail();
        }
        const auto start = m_in.position();
        // skipFields walks and checks the fields; the bytes from start to the new position are
        // copied into the Object unchanged.
        wire::skipFields(m_in, 0);
        if (m_in.failed()) {
            return Value();
        }
        const auto fields = m_in.bytesBetween(start, m_in.position());
        return Value(Object::fromWire(std::string(className),
                                      std::vector<std::uint8_t>(fields.begin(), fields.end())));
    }

    Value fileHandle()
    {
        const auto index = m_in.unsignedNumber();
        // The index must name a received descriptor: with 2 descriptors, index 2 fails.
        if (m_in.failed() || index >= m_handles.size()) {
            m_in.fail();
            return Value();
        }
        auto& handle = m_handles[index];
        // The first reference moves the descriptor into a FileHandle; later references to that
        // index copy the stored handle, since the descriptor slot is then moved-from.
        if (!handle) {
            handle.emplace(std::move(m_descriptors[index]));
        }
        return Value(*handle);
    }

    wire::Reader m_in;
    std::vector<FileDescriptor>& m_descriptors;
    std::vector<std::optional<FileHandle>> m_handles;
};

} // namespace

std::vector<int> EncodedMessage::descriptors() const
{
    std::vector<int> numbers;
    numbers.reserve(fileHandles.size());
    for (const auto& handle : fileHandles) {
        numbers.push_back(handle.descriptor());
    }
    return numbers;
}

// Interleaves own bytes with the inserts, in the increasing order Encoder records them: inserts at
// 5 and 9 give own[0,5), fields A, own[5,9), fields B, own[9,end).
std::vector<std::span<const std::uint8_t>> EncodedMessage::pieces() const
{
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(inserts.size() * 2 + 1);
    const std::span<const std::uint8_t> own(ownBytes);
    std::size_t start = 0;
    for (const auto& insert : inserts) {
        pieces.push_back(own.subspan(start, insert.at - start));
        pieces.push_back(insert.fields);
        start = insert.at;
    }
    pieces.push_back(own.subspan(start));
    return pieces;
}

std::vector<std::uint8_t> EncodedMessage::bytes() const
{
    // Joins the pieces into one buffer reserved at size(), for callers that need the bytes
    // contiguous.
    std::vector<std::uint8_t> joined;
    joined.reserve(size());
    for (const auto piece : pieces()) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

std::size_t EncodedMessage::size() const
{
    // Own bytes plus every insert's fields: the length the frame states.
    std::size_t size = ownBytes.size();
    for (const auto& insert : inserts) {
        size += insert.fields.size();
    }
    return size;
}

std::optional<EncodedMessage> encodeMessage(Message message)
{
    // message is taken by value, so Encoder can move its values into the result.
    return Encoder().encode(message);
}

std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes,
                                     std::vector<FileDescriptor>& descriptors)
{
    // Descriptors the message refers to are moved out of the caller's vector; the rest stay in it.
    return Decoder(bytes, descriptors).decode();
}

} // namespace platform::xpc
