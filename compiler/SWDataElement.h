#pragma once

#include "platform/PlistValue.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A page element that the user picked in the toolbar's visual mode, as the
// page script describes it, with the tag, selector and addresses of its parent.
class SWDataElement {
public:
    // Every text empty, no parent.
    SWDataElement() = default;
    // Exactly nine strings: location, tag, selector, source, currentSource,
    // then the parent's tag, selector, source and currentSource. Any other
    // count gives the empty element.
    explicit SWDataElement(const std::vector<std::string>& element);

    // The elements of the page script's "data": one per entry that is an array
    // of exactly nine strings, each with `location` set to the page's host;
    // other entries are skipped. Nothing when "data" is no array.
    static std::vector<SWDataElement> elementsFromMessageData(const platform::PlistValue& data,
                                                              std::string_view location);

    // "location: ..., tag: ..., selector: ..., source: ..., currentSource: ...".
    std::string description() const;

    const std::string& location() const { return m_location; }
    void setLocation(std::string value) { m_location = std::move(value); }
    const std::string& tag() const { return m_tag; }
    const std::string& selector() const { return m_selector; }
    const std::string& source() const { return m_source; }
    const std::string& currentSource() const { return m_currentSource; }
    const std::shared_ptr<const SWDataElement>& parentElement() const { return m_parentElement; }

private:
    std::string m_location;
    std::string m_tag;
    std::string m_selector;
    std::string m_source;
    std::string m_currentSource;
    std::shared_ptr<const SWDataElement> m_parentElement;
};

} // namespace qm
