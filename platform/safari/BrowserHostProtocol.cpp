/*
 * Converts a rectangle to and from the show-preferences argument text, four whole numbers joined
 * by commas.
 */
#include "platform/safari/BrowserHostProtocol.h"

#include <charconv>
#include <cmath>

namespace platform::browser_host {

std::string rectangleArgument(const toolbar_protocol::Rectangle& rectangle)
{
    std::string text;
    for (const double value : {rectangle.x, rectangle.y, rectangle.width, rectangle.height}) {
        if (!text.empty()) {
            text += ',';
        }
        // Each value is rounded to a whole pixel, halves away from zero: {10.4, 20.6, 300, 200.5}
        // gives "10,21,300,201".
        text += std::to_string(std::lround(value));
    }
    return text;
}

std::optional<toolbar_protocol::Rectangle> parseRectangleArgument(std::string_view text)
{
    long values[4] = {};
    const char* position = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t index = 0; index < 4; ++index) {
        if (index > 0) {
            if (position == end || *position != ',') {
                return std::nullopt;
            }
            ++position;
        }
        // from_chars takes no leading space or plus sign, so "1, 2,3,4" is refused; a minus sign
        // is accepted.
        const auto [next, error] = std::from_chars(position, end, values[index]);
        if (error != std::errc()) {
            return std::nullopt;
        }
        position = next;
    }
    // Trailing text and a zero or negative width or height are refused; x and y may be negative.
    if (position != end || values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return toolbar_protocol::Rectangle{double(values[0]), double(values[1]), double(values[2]),
                                       double(values[3])};
}

} // namespace platform::browser_host
