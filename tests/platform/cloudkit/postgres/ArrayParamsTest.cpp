/*
 * Sends PgParams array parameters, built from text, 64-bit integer and boolean values, to a fresh
 * test database. It reads each element back as the server sees it. Every test compares those
 * elements with the input, including empty arrays. The last test checks that a text with a NUL
 * byte marks the parameters invalid.
 */
#include "platform/cloudkit/postgres/PgConnection.h"
#include "support/PgTestCluster.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ck::pg;

class ArrayParamsTest : public testing::Test {
protected:
    // Each test gets its own database.
    void SetUp() override { m_database = qmtest::openTestDatabase(); }

    // The elements of the array parameter as the server reads them, in order.
    std::vector<std::string> serverElements(const PgParams& params, const char* type)
    {
        PgConnection connection(m_database->adminUrl());
        // unnest returns one row per element in array order, and ::text gives the server's text
        // form of each element.
        const auto result = connection.exec(
            std::string("SELECT element::text FROM unnest($1::") + type + ") AS element", params);
        std::vector<std::string> elements;
        EXPECT_TRUE(result.ok()) << connection.errorText(result);
        for (int row = 0; row < result.rows(); ++row) {
            elements.push_back(result.text(row, 0));
        }
        return elements;
    }

    std::unique_ptr<qmtest::PgTestDatabase> m_database;
};

TEST_F(ArrayParamsTest, EveryTextArrivesAsItIs)
{
    // Separators, braces, quotes, backslashes, the word NULL, whitespace, non-ASCII text and quote
    // sequences must all come back unchanged.
    const std::vector<std::string> texts = {
        "",     "plain",   "a,b",       "{braces}",    "\"quoted\"", "back\\slash",  "\\\"",
        "NULL", " blank ", "tab\there", "line\nbreak", "ünïcödé",    "x' OR '1'='1",
    };
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    PgParams params;
    params.textArray(views);

    EXPECT_FALSE(params.invalid());
    EXPECT_EQ(serverElements(params, "text[]"), texts);
}

TEST_F(ArrayParamsTest, NumbersAndTruthValuesArriveInOrder)
{
    PgParams integers;
    // A value just above 2^53, which a double cannot hold exactly, and INT64_MIN both check that
    // integers keep their full 64 bits.
    integers.integerArray({0, -1, 9'007'199'254'740'993, INT64_MIN});
    EXPECT_EQ(serverElements(integers, "bigint[]"),
              (std::vector<std::string>{"0", "-1", "9007199254740993", "-9223372036854775808"}));

    PgParams truths;
    truths.booleanArray({true, false, true});
    EXPECT_EQ(serverElements(truths, "boolean[]"),
              (std::vector<std::string>{"true", "false", "true"}));
}

TEST_F(ArrayParamsTest, EmptyArraysArriveEmpty)
{
    PgParams texts;
    texts.textArray({});
    EXPECT_TRUE(serverElements(texts, "text[]").empty());

    PgParams integers;
    integers.integerArray({});
    EXPECT_TRUE(serverElements(integers, "bigint[]").empty());

    PgParams truths;
    truths.booleanArray({});
    EXPECT_TRUE(serverElements(truths, "boolean[]").empty());
}

TEST_F(ArrayParamsTest, ATextWithANulByteMakesTheParametersInvalid)
{
    const std::string withNul("a\0b", 3);
    PgParams params;
    params.textArray({"fine", withNul});
    // The array is only built and never sent; the flag alone is checked.
    EXPECT_TRUE(params.invalid());
}

} // namespace
