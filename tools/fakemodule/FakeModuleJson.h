#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>

/** Small JSON helpers of the fake module, over RapidJSON so that the module reads what
    the studio writes with an independent parser. */
namespace kalvor::fakemodule::json
{
    /** Builds one JSON object member by member. */
    class ObjectWriter
    {
    public:
        ObjectWriter() { writer.StartObject(); }

        ObjectWriter& add (const char* key, const std::string& value)
        {
            writer.Key (key);
            writer.String (value.data(), static_cast<rapidjson::SizeType> (value.size()));
            return *this;
        }

        ObjectWriter& add (const char* key, const char* value) { return add (key, std::string (value)); }

        ObjectWriter& add (const char* key, bool value)
        {
            writer.Key (key);
            writer.Bool (value);
            return *this;
        }

        ObjectWriter& add (const char* key, std::int64_t value)
        {
            writer.Key (key);
            writer.Int64 (value);
            return *this;
        }

        ObjectWriter& add (const char* key, int value) { return add (key, static_cast<std::int64_t> (value)); }

        std::string text()
        {
            writer.EndObject();
            return { buffer.GetString(), buffer.GetSize() };
        }

    private:
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer { buffer };
    };

    /** The body parsed as a JSON object, or nothing. */
    inline std::optional<rapidjson::Document> parseObject (const std::string& body)
    {
        // Iterative: a peer's deeply nested text must not overflow the server's stack.
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag> (body.data(), body.size());
        if (document.HasParseError() || ! document.IsObject())
            return std::nullopt;

        return document;
    }

    /** The member as a string, or nothing when absent or of another type. */
    inline std::optional<std::string> stringMember (const rapidjson::Value& object, const char* name)
    {
        const auto found = object.FindMember (name);
        if (found == object.MemberEnd() || ! found->value.IsString())
            return std::nullopt;

        return std::string (found->value.GetString(), found->value.GetStringLength());
    }

    /** {"error": text}. */
    inline std::string errorBody (const std::string& text)
    {
        return ObjectWriter().add ("error", text).text();
    }
} // namespace kalvor::fakemodule::json
