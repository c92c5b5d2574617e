#pragma once

#include <cstdint>
#include <rapidjson/document.h>
#include <span>
#include <string>

/** The type a JSON member must have. The numbers are stored in rule tables. */
enum class JsonType : std::int32_t
{
    Boolean = 0,
    Int = 1,
    Uint = 2,
    Number = 3,
    PositiveNumber = 4,
    PositiveInteger = 5,
    String = 6,
    Float = 7,
    Array = 8,
    NonEmptyArray = 9,
    Object = 10,
    Any = 11
};

/** One row of a validator's table: the member's type, whether it must be present, its name. */
struct JsonMemberRule
{
    JsonType type;
    bool required;
    const char* name;
};

/** Returns the empty text when the value passes the test of the type, otherwise the
    sentence that says what the value must be. */
std::string checkJsonType (const rapidjson::Value& value, JsonType type);

/** Checks one member of an object. A missing member is fine unless it is required;
    a missing required member or a present member of the wrong type throws
    std::runtime_error. `path` names where the object sits in its document
    (empty for the root) and prefixes the message. */
void validateJsonMember (const char* name, const rapidjson::Value& object, bool required, JsonType type, const std::string& path);

/** validateJsonMember, then whether the member is present: the way readers take
    optional members (absent gives false, present with the wrong type throws). */
bool hasJsonMember (const char* name, const rapidjson::Value& object, bool required, JsonType type, const std::string& path);

/** Applies the rules in order; the first failing rule throws. */
void validateJsonMembers (const rapidjson::Value& object, std::span<const JsonMemberRule> rules, const std::string& path);

/** Sets a member of the document's root object to a string. A member of that name is
    erased first, so a member that is set again moves to the end of the object. */
void setStringMember (rapidjson::Document& document, const char* name, const std::string& text);

/** As setStringMember, for a 32-bit signed integer. */
void setIntMember (rapidjson::Document& document, const char* name, std::int32_t value);

/** Appends the member with the value when the object lacks it; when present, it is
    validated as a positive integer and left as it is. */
void addIntMemberIfMissing (const char* name, rapidjson::Value& object, std::int32_t value, rapidjson::Document& document, const std::string& path);
