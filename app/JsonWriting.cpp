/*
 * Turns RapidJSON values into text in two ways. toJsonString hands the whole value to RapidJSON's
 * pretty writer. writeJsonValue builds arrays and objects itself, recursing with depth + 1 for
 * each element and passing scalars and member names to scalarText. compactDepths then decides,
 * level by level, whether a container stays on one line.
 */
#include "app/JsonWriting.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace
{
    constexpr int maxDecimalPlaces = 3;

    bool isCompact (int depth, const std::vector<bool>& compactDepths)
    {
        // A negative depth or one past the end counts as expanded: with {false, true}, only depth
        // 1 is compact.
        return depth >= 0 && static_cast<std::size_t> (depth) < compactDepths.size() && compactDepths[static_cast<std::size_t> (depth)];
    }

    std::string scalarText (const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
        // String escaping and number format come from RapidJSON's compact writer, so scalars look
        // alike in both layouts.
        writer.SetMaxDecimalPlaces (maxDecimalPlaces);
        value.Accept (writer);
        return { buffer.GetString(), buffer.GetSize() };
    }

    std::string indentation (int depth)
    {
        return std::string (static_cast<std::size_t> (4 * depth), ' ');
    }

    std::string quotedName (const rapidjson::Value& name)
    {
        return scalarText (name);
    }
} // namespace

std::string toJsonString (const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer (buffer);
    writer.SetIndent (' ', 4);
    value.Accept (writer);
    return { buffer.GetString(), buffer.GetSize() };
}

std::string writeJsonValue (const rapidjson::Value& value, int depth, const std::vector<bool>& compactDepths)
{
    const bool compact = isCompact (depth, compactDepths);

    if (value.IsArray())
    {
        if (value.Empty())
            return "[]";

        std::string text = "[";
        bool first = true;

        for (const auto& element : value.GetArray())
        {
            // Compact arrays read [1, 2], while compact objects below get no blank: {"a":1,"b":2}.
            if (! first)
                text += compact ? ", " : ",";

            // At depth 0, not compact, [1,2] becomes "[", each element on its own line after 8
            // blanks, then "]" after 4.
            if (! compact)
                text += "\n" + indentation (depth + 2);

            text += writeJsonValue (element, depth + 1, compactDepths);
            first = false;
        }

        return text + (compact ? "]" : "\n" + indentation (depth + 1) + "]");
    }

    if (value.IsObject())
    {
        if (value.MemberCount() == 0)
            return "{}";

        std::string text = "{";
        bool first = true;

        for (const auto& member : value.GetObject())
        {
            if (! first)
                text += ",";

            if (compact)
                text += quotedName (member.name) + ":";
            else
                text += "\n" + indentation (depth + 2) + quotedName (member.name) + ": ";

            text += writeJsonValue (member.value, depth + 1, compactDepths);
            first = false;
        }

        return text + (compact ? "}" : "\n" + indentation (depth + 1) + "}");
    }

    return scalarText (value);
}
