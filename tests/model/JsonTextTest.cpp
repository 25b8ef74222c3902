/*
 * Checks the JsonText writer against nlohmann: strings must be escaped exactly as the library
 * dumps them, and nested containers must get commas only between their members.
 */
#include "model/JsonText.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string libraryText(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonTextTest, StringsAreEscapedAsTheLibraryEscapesThem)
{
    // Covers escapes, control bytes including an embedded nul, valid multi-byte text and several
    // kinds of broken UTF-8, where both writers must replace the same bytes.
    const std::vector<std::string> texts = {
        "",
        "plain ^https?://ads\\.example/",
        "quote \" and backslash \\ and slash /",
        std::string("controls \b\f\n\r\t \x01\x1f and a nul ") + '\0' + " within",
        "DEL \x7f stays",
        "b\xC3\xBC"
        "cher \xE2\x82\xAC \xF0\x9F\x98\x80",
        "lone continuation \x80 here",
        "cut two-byte \xC3",
        "cut four-byte \xF0\x9F\x98",
        "bad lead \xFF\xFE then text",
        "overlong \xC0\xAF and surrogate \xED\xA0\x80",
        "cut sequence \xE2\x82 followed by a quote \"",
    };
    for (const auto& text : texts) {
        std::string written;
        qm::appendJsonString(written, text);
        EXPECT_EQ(written, libraryText(text)) << testing::PrintToString(text);
    }
}

TEST(JsonTextTest, ContainersTakeCommasBetweenTheirMembers)
{
    std::string written;
    qm::JsonText writer(written);
    // An empty object and an empty array, nested among other members, show that no comma follows
    // an opening bracket or a key.
    writer.beginObject();
    writer.key("a");
    writer.beginObject();
    writer.endObject();
    writer.key("b");
    writer.beginArray();
    writer.string("x");
    writer.beginArray();
    writer.endArray();
    writer.boolean(true);
    writer.endArray();
    writer.key("c");
    writer.boolean(false);
    writer.endObject();

    EXPECT_EQ(written, R"({"a":{},"b":["x",[],true],"c":false})");
}

} // namespace
