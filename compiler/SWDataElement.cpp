/*
 * Parses the page script's picked elements into SWDataElement values. Each entry must be an array
 * of exactly nine strings. The first five fill the element, and the last four fill a separate
 * parent element that has no location and no parent of its own. The location that was parsed is
 * then replaced by the host the caller passes.
 */
#include "compiler/SWDataElement.h"

#include <optional>

namespace qm {
namespace {

constexpr std::size_t kElementFieldCount = 9;

// The entry's nine strings; nothing for any other entry.
std::optional<std::vector<std::string>> elementFields(const platform::PlistValue& entry)
{
    const auto* array = entry.get<platform::PlistArray>();
    if (!array || array->size() != kElementFieldCount) {
        return std::nullopt;
    }
    std::vector<std::string> fields;
    fields.reserve(kElementFieldCount);
    for (const auto& value : *array) {
        const auto* text = value.get<std::string>();
        // A single non-string value rejects the whole entry.
        if (!text) {
            return std::nullopt;
        }
        fields.push_back(*text);
    }
    return fields;
}

} // namespace

SWDataElement::SWDataElement(const std::vector<std::string>& element)
{
    if (element.size() != kElementFieldCount) {
        // Any other count leaves the element empty, with no parent.
        return;
    }
    m_location = element[0];
    m_tag = element[1];
    m_selector = element[2];
    m_source = element[3];
    m_currentSource = element[4];
    auto parent = std::make_shared<SWDataElement>();
    parent->m_tag = element[5];
    parent->m_selector = element[6];
    parent->m_source = element[7];
    parent->m_currentSource = element[8];
    m_parentElement = std::move(parent);
}

std::vector<SWDataElement> SWDataElement::elementsFromMessageData(const platform::PlistValue& data,
                                                                  std::string_view location)
{
    std::vector<SWDataElement> elements;
    const auto* entries = data.get<platform::PlistArray>();
    if (!entries) {
        return elements;
    }
    for (const auto& entry : *entries) {
        if (const auto fields = elementFields(entry)) {
            SWDataElement element(*fields);
            // The host given by the caller replaces the entry's own first field.
            element.setLocation(std::string(location));
            elements.push_back(std::move(element));
        }
    }
    return elements;
}

std::string SWDataElement::description() const
{
    return "location: " + m_location + ", tag: " + m_tag + ", selector: " + m_selector +
           ", source: " + m_source + ", currentSource: " + m_currentSource;
}

} // namespace qm
