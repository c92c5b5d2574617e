/*
 * Checks writeJsonValue's layout and number format, then toJsonString's pretty print.
 * parseWrittenJson records any parse error as a test failure, so bad input is seen at once.
 */
#include "app/JsonWriting.h"

#include <gtest/gtest.h>

namespace
{
    rapidjson::Document parseWrittenJson (const char* text)
    {
        rapidjson::Document document;
        document.Parse (text);
        EXPECT_FALSE (document.HasParseError()) << text;
        return document;
    }
} // namespace

// The flag list is indexed by depth: flag 0 is false, so the outer array is expanded, and flag 1
// is true, so the inner array is written on one line. At depth 0, items are indented 8 blanks and
// the closing bracket 4, that is (depth + 2) × 4 and (depth + 1) × 4.
TEST (WriteJsonValue, NestedArrayWithCompactInnerLevel)
{
    const auto value = parseWrittenJson ("[1, [2, 3]]");
    EXPECT_EQ (writeJsonValue (value, 0, { false, true }),
               "[\n"
               "        1,\n"
               "        [2, 3]\n"
               "    ]");
}

TEST (WriteJsonValue, ObjectsAtSeveralDepths)
{
    const auto value = parseWrittenJson (R"({"name": "kick", "layers": [{"gain": 0.5, "tags": []}], "empty": {}})");

    // With no flags, every level is expanded. Members at depth 2 sit at 16 blanks and their brace
    // at 12, following the same indentation rule.
    EXPECT_EQ (writeJsonValue (value, 0, {}),
               "{\n"
               "        \"name\": \"kick\",\n"
               "        \"layers\": [\n"
               "            {\n"
               "                \"gain\": 0.5,\n"
               "                \"tags\": []\n"
               "            }\n"
               "        ],\n"
               "        \"empty\": {}\n"
               "    }");

    EXPECT_EQ (writeJsonValue (value, 0, { false, false, true }),
               "{\n"
               "        \"name\": \"kick\",\n"
               "        \"layers\": [\n"
               "            {\"gain\":0.5,\"tags\":[]}\n"
               "        ],\n"
               "        \"empty\": {}\n"
               "    }");

    // Starting at depth 1 reads flag 1, which is true, so the whole array comes out compact. Flag
    // 0 is never consulted.
    EXPECT_EQ (writeJsonValue (value["layers"], 1, { false, true, true }), "[{\"gain\":0.5,\"tags\":[]}]");
}

// An empty container is always two brackets, whatever the depth (even -1) and whatever the flag.
TEST (WriteJsonValue, EmptyContainersAreTwoBracketsAtAnyDepth)
{
    const auto array = parseWrittenJson ("[]");
    const auto object = parseWrittenJson ("{}");

    for (int depth : { -1, 0, 3 })
    {
        EXPECT_EQ (writeJsonValue (array, depth, { false }), "[]");
        EXPECT_EQ (writeJsonValue (object, depth, { true }), "{}");
    }
}

TEST (WriteJsonValue, NumbersAreCutAfterThreeDecimals)
{
    struct Case
    {
        const char* json;
        const char* expected;
    };

    for (const auto& c : { Case { "1.23456", "1.234" },
                           Case { "0.12345", "0.123" },
                           Case { "2.0", "2.0" },
                           Case { "0.0004", "0.0" },
                           Case { "-0.9999", "-0.999" },
                           Case { "7", "7" },
                           Case { "-12", "-12" },
                           Case { "\"a\\\"b\"", "\"a\\\"b\"" } })
    {
        EXPECT_EQ (writeJsonValue (parseWrittenJson (c.json), 0, {}), c.expected) << c.json;
    }
}

// Unlike writeJsonValue, this indents from column zero in steps of four blanks and keeps every
// decimal.
TEST (ToJsonString, PrettyPrintsWithFourBlanksAndFullPrecision)
{
    const auto value = parseWrittenJson (R"({"a": [1, 2], "b": 0.123456})");
    EXPECT_EQ (toJsonString (value),
               "{\n"
               "    \"a\": [\n"
               "        1,\n"
               "        2\n"
               "    ],\n"
               "    \"b\": 0.123456\n"
               "}");
}
