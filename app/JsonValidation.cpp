/*
 * Checks members of RapidJSON objects against a JsonType and sets members of a document's root
 * object. validateJsonMember finds the member and passes its value to checkJsonType. A missing
 * required member, or a type check that returns a sentence, becomes std::runtime_error.
 * hasJsonMember, validateJsonMembers and addIntMemberIfMissing all go through it. The two setters
 * erase a member of the same name before appending, so a name appears once at the root.
 */
#include "app/JsonValidation.h"

#include <fmt/format.h>
#include <stdexcept>

namespace
{
    std::string pathPrefix (const std::string& path)
    {
        // With path "kits" a message begins "kits -> "; the root adds no prefix, so its messages
        // begin with the blank of the format string.
        return path.empty() ? std::string() : path + " -> ";
    }

    void eraseRootMember (rapidjson::Document& document, const char* name)
    {
        // A root that is not an object (an array, a number, null) is replaced by an empty object,
        // dropping what it held, so that AddMember can follow.
        if (! document.IsObject())
            document.SetObject();

        if (auto found = document.FindMember (name); found != document.MemberEnd())
            document.EraseMember (found); // keeps the order of the members after it
    }
} // namespace

std::string checkJsonType (const rapidjson::Value& value, JsonType type)
{
    switch (type)
    {
        case JsonType::Boolean:
            return value.IsBool() ? "" : "must be a boolean";
        case JsonType::Int:
            return value.IsInt() ? "" : "must be an int";
        case JsonType::Uint:
            return value.IsUint() ? "" : "must be a uint";
        case JsonType::Number:
            return value.IsNumber() ? "" : "must be a number";
        case JsonType::PositiveNumber:
            // Zero passes too: 0 is accepted, -0.5 is refused.
            return value.IsNumber() && value.GetDouble() >= 0.0 ? "" : "must be a positive number";
        case JsonType::PositiveInteger:
            // IsUint accepts 0 but refuses -1 and any integer above 4294967295.
            return value.IsUint() ? "" : "must be a positive integer";
        case JsonType::String:
            return value.IsString() ? "" : "must be a string";
        case JsonType::Float:
            // An integer that a double cannot hold exactly fails: 9007199254740992 passes,
            // 9007199254740993 is refused.
            return value.IsNumber() && value.IsLosslessDouble() ? "" : "must be a float";
        case JsonType::Array:
            return value.IsArray() ? "" : "must be an array";
        case JsonType::NonEmptyArray:
            if (! value.IsArray())
                return "must be an array";
            return value.Empty() ? "array must be not empty" : "";
        case JsonType::Object:
            return value.IsObject() ? "" : "must be an object";
        case JsonType::Any:
            return "";
    }

    // Reached only for a value outside the enumerators, such as a number from a rule table that
    // names no type.
    return "json type not recognosied";
}

void validateJsonMember (const char* name, const rapidjson::Value& object, bool required, JsonType type, const std::string& path)
{
    const auto found = object.FindMember (name);

    if (found == object.MemberEnd())
    {
        if (! required)
            return;

        // The backslashes before the quotes are part of the message as users have always seen it.
        throw std::runtime_error (fmt::format ("{} \\\"{}\\\" not found", pathPrefix (path), name));
    }

    if (auto problem = checkJsonType (found->value, type); ! problem.empty())
        throw std::runtime_error (fmt::format ("{} {}: {}", pathPrefix (path), name, problem));
}

bool hasJsonMember (const char* name, const rapidjson::Value& object, bool required, JsonType type, const std::string& path)
{
    validateJsonMember (name, object, required, type, path);
    // A missing required member has already thrown, so false only means an optional member is
    // absent.
    return object.HasMember (name);
}

void validateJsonMembers (const rapidjson::Value& object, std::span<const JsonMemberRule> rules, const std::string& path)
{
    for (const auto& rule : rules)
        validateJsonMember (rule.name, object, rule.required, rule.type, path);
}

void setStringMember (rapidjson::Document& document, const char* name, const std::string& text)
{
    eraseRootMember (document, name);
    auto& allocator = document.GetAllocator();
    document.AddMember (rapidjson::Value (name, allocator),
                        rapidjson::Value (text.c_str(), static_cast<rapidjson::SizeType> (text.size()), allocator),
                        allocator);
}

void setIntMember (rapidjson::Document& document, const char* name, std::int32_t value)
{
    eraseRootMember (document, name);
    auto& allocator = document.GetAllocator();
    document.AddMember (rapidjson::Value (name, allocator), rapidjson::Value (value), allocator);
}

void addIntMemberIfMissing (const char* name, rapidjson::Value& object, std::int32_t value, rapidjson::Document& document, const std::string& path)
{
    if (object.HasMember (name))
    {
        // Presence is already known, so this only checks the type: a non-unsigned value throws,
        // and a valid one is kept rather than replaced by `value`.
        validateJsonMember (name, object, false, JsonType::PositiveInteger, path);
        return;
    }

    auto& allocator = document.GetAllocator();
    // The name is copied with the document's allocator and the member goes after the existing
    // ones.
    object.AddMember (rapidjson::Value (name, allocator), rapidjson::Value (value), allocator);
}
