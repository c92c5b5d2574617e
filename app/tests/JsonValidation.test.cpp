/*
 * Checks the sentences that checkJsonType gives for each JsonType, the messages that
 * validateJsonMember, hasJsonMember and validateJsonMembers throw, and how the member setters
 * order an object's members. Every input goes through parseValidationInput, so a JSON typo in a
 * test shows up as its own failure. Setter results are compared through compactText, which turns
 * member order into one string.
 */
#include "app/JsonValidation.h"
#include "testsupport/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using kalvor::testsupport::messageOf;

namespace
{
    // A parse error is only recorded as a non-fatal failure. The document still comes back, so the
    // test goes on and its own expectations also report.
    rapidjson::Document parseValidationInput (const char* text)
    {
        rapidjson::Document document;
        document.Parse (text);
        EXPECT_FALSE (document.HasParseError()) << text;
        return document;
    }

    // Writes the value with no whitespace, so member order and values can be checked as one exact
    // string.
    std::string compactText (const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
        value.Accept (writer);
        return buffer.GetString();
    }

} // namespace

// One table row: the type asked for, the JSON to check, and the sentence expected back. An empty
// sentence means the value is accepted.
struct TypeCase
{
    JsonType type;
    const char* json;
    const char* expected;
};

// googletest calls this to name a failing parameter. The type is printed as its number.
void PrintTo (const TypeCase& c, std::ostream* os)
{
    *os << "type " << static_cast<int> (c.type) << " with " << c.json;
}

class CheckJsonTypeTable : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P (CheckJsonTypeTable, GivesTheTypesSentence)
{
    const auto& c = GetParam();
    const auto document = parseValidationInput (c.json);
    EXPECT_EQ (checkJsonType (document, c.type), c.expected) << c.json;
}

// Edge rows worth knowing: Int takes only integer-typed values that fit 32-bit signed, so
// 2147483648 and 3.0 fail. PositiveNumber and PositiveInteger both accept 0. PositiveInteger
// refuses 48000.0 even though it is whole. Float refuses 9007199254740993 (2^53 + 1), which a
// double cannot hold exactly. NonEmptyArray given null reports "must be an array", so the array
// check comes before the emptiness check.
INSTANTIATE_TEST_SUITE_P (
    EveryType,
    CheckJsonTypeTable,
    ::testing::Values (
        TypeCase { JsonType::Boolean, "true", "" },
        TypeCase { JsonType::Boolean, "1", "must be a boolean" },
        TypeCase { JsonType::Int, "-2147483648", "" },
        TypeCase { JsonType::Int, "2147483648", "must be an int" },
        TypeCase { JsonType::Int, "3.0", "must be an int" },
        TypeCase { JsonType::Uint, "4294967295", "" },
        TypeCase { JsonType::Uint, "-1", "must be a uint" },
        TypeCase { JsonType::Number, "1e3", "" },
        TypeCase { JsonType::Number, "\"1\"", "must be a number" },
        TypeCase { JsonType::PositiveNumber, "0", "" },
        TypeCase { JsonType::PositiveNumber, "-0.5", "must be a positive number" },
        TypeCase { JsonType::PositiveNumber, "null", "must be a positive number" },
        TypeCase { JsonType::PositiveInteger, "0", "" },
        TypeCase { JsonType::PositiveInteger, "-1", "must be a positive integer" },
        TypeCase { JsonType::PositiveInteger, "1.5", "must be a positive integer" },
        TypeCase { JsonType::PositiveInteger, "48000.0", "must be a positive integer" },
        TypeCase { JsonType::String, "\"\"", "" },
        TypeCase { JsonType::String, "[]", "must be a string" },
        TypeCase { JsonType::Float, "3", "" },
        TypeCase { JsonType::Float, "2.5", "" },
        TypeCase { JsonType::Float, "9007199254740993", "must be a float" },
        TypeCase { JsonType::Float, "true", "must be a float" },
        TypeCase { JsonType::Array, "[]", "" },
        TypeCase { JsonType::Array, "{}", "must be an array" },
        TypeCase { JsonType::NonEmptyArray, "[0]", "" },
        TypeCase { JsonType::NonEmptyArray, "[]", "array must be not empty" },
        TypeCase { JsonType::NonEmptyArray, "null", "must be an array" },
        TypeCase { JsonType::Object, "{}", "" },
        TypeCase { JsonType::Object, "[]", "must be an object" },
        TypeCase { JsonType::Any, "null", "" }));

// Any number outside the enum's values, above or below, gets the same sentence. The spelling is
// the one the code returns.
TEST (CheckJsonType, UnknownTypeNumbersAreNotRecognised)
{
    const auto document = parseValidationInput ("1");
    EXPECT_EQ (checkJsonType (document, static_cast<JsonType> (12)), "json type not recognosied");
    EXPECT_EQ (checkJsonType (document, static_cast<JsonType> (-1)), "json type not recognosied");
}

// A non-empty path is followed by " -> ", and the name always has a blank before it. A missing
// member is named in escaped quotes, while a wrong type gives the bare name and a colon. The
// required flag only matters when the member is absent: the last case passes false and still
// throws for the wrong type.
TEST (ValidateJsonMember, MessagesCarryThePathPrefixAndTheQuotedName)
{
    const auto object = parseValidationInput (R"({"rate": "fast"})");

    EXPECT_NO_THROW (validateJsonMember ("missing", object, false, JsonType::Int, ""));

    EXPECT_EQ (messageOf ([&]
                          { validateJsonMember ("missing", object, true, JsonType::Int, ""); }),
               R"( \"missing\" not found)");
    EXPECT_EQ (messageOf ([&]
                          { validateJsonMember ("missing", object, true, JsonType::Int, "tracks[2]"); }),
               R"(tracks[2] ->  \"missing\" not found)");
    EXPECT_EQ (messageOf ([&]
                          { validateJsonMember ("rate", object, true, JsonType::Int, ""); }),
               " rate: must be an int");
    EXPECT_EQ (messageOf ([&]
                          { validateJsonMember ("rate", object, false, JsonType::Int, "info"); }),
               "info ->  rate: must be an int");
}

// hasJsonMember returns presence as a bool, but a member that is present with the wrong type
// throws std::runtime_error instead of returning false.
TEST (ValidateJsonMember, HasJsonMemberTellsPresenceButThrowsForTheWrongType)
{
    const auto object = parseValidationInput (R"({"name": "kick", "count": "three"})");

    EXPECT_TRUE (hasJsonMember ("name", object, false, JsonType::String, ""));
    EXPECT_FALSE (hasJsonMember ("other", object, false, JsonType::String, ""));
    EXPECT_THROW (hasJsonMember ("count", object, false, JsonType::PositiveInteger, ""), std::runtime_error);
}

// Rules are checked in list order and the first failure throws. The missing "c" is reported, and
// the badly typed "b" after it is never reached.
TEST (ValidateJsonMember, RulesApplyInListOrderAndTheFirstFailureWins)
{
    const auto object = parseValidationInput (R"({"a": 1, "b": "x"})");
    static constexpr JsonMemberRule rules[] {
        { JsonType::Int, true, "a" },
        { JsonType::Int, true, "c" },
        { JsonType::Int, true, "b" },
    };

    EXPECT_EQ (messageOf ([&]
                          { validateJsonMembers (object, rules, "root"); }),
               R"(root ->  \"c\" not found)");
}

// Setting an existing member removes it and appends it again, so it moves to the end. New members
// are appended, and untouched members keep their relative order.
TEST (SetMembers, ASetMemberMovesToTheEndAndTheOthersKeepTheirOrder)
{
    auto document = parseValidationInput (R"({"a": 0, "b": 1, "c": 2})");

    setIntMember (document, "a", 7);
    EXPECT_EQ (compactText (document), R"({"b":1,"c":2,"a":7})");

    setStringMember (document, "b", "text");
    setStringMember (document, "new", "n");
    EXPECT_EQ (compactText (document), R"({"c":2,"a":7,"b":"text","new":"n"})");
}

// An absent member is appended with the default. A present, valid one keeps its value (128, not
// 64). A present one that is not a positive integer throws, because it is validated as
// PositiveInteger.
TEST (SetMembers, AddIntMemberIfMissingAppendsOrValidates)
{
    auto document = parseValidationInput (R"({"bufferSize": 128, "bad": -3})");

    addIntMemberIfMissing ("sampleRate", document, 44100, document, "");
    addIntMemberIfMissing ("bufferSize", document, 64, document, "");
    EXPECT_EQ (compactText (document), R"({"bufferSize":128,"bad":-3,"sampleRate":44100})");

    EXPECT_EQ (messageOf ([&]
                          { addIntMemberIfMissing ("bad", document, 1, document, ""); }),
               " bad: must be a positive integer");
}
