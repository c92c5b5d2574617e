#pragma once

#include "app/JsonHazards.h"

#include <rapidjson/document.h>
#include <string>
#include <string_view>

namespace kalvor::studio
{
    /** The limits with which the studio's RapidJSON readers refuse text: nesting only.
        RapidJSON reads an integer too wide for 64 bits as a double, which the readers'
        type checks then judge like any other number. */
    inline constexpr JsonHazardLimits rapidJsonReaderLimits { .maxDepth = JsonHazardLimits {}.maxDepth, .refuseWideIntegers = false };

    /** Parses the text (of that length; a UTF-8 byte-order mark is skipped) into the
        document, the way every RapidJSON reader of the studio must: text nested deeper
        than the limit is refused before parsing, and the parse itself is iterative, so
        neither it nor any later walk over the document (writers, deep copies) can run
        out of stack. Returns the reason the text was refused, empty when it was parsed;
        then the document's own parse result tells whether the text was valid JSON. A
        refused text leaves the document as it was.

        The flags are RapidJSON's parse flags; the iterative flag is added here. */
    template <unsigned parseFlags = rapidjson::kParseDefaultFlags>
    std::string parseJsonText (rapidjson::Document& document, std::string_view text, const JsonHazardLimits& limits = rapidJsonReaderLimits)
    {
        auto hazard = findJsonHazard (text, limits);

        if (hazard.empty())
            document.Parse<parseFlags | rapidjson::kParseIterativeFlag> (text.data(), text.size());

        return hazard;
    }

    /** parseJsonText, for readers that only need to know whether the text was read: true
        when it was parsed without error. */
    template <unsigned parseFlags = rapidjson::kParseDefaultFlags>
    bool parsedJsonText (rapidjson::Document& document, std::string_view text)
    {
        return parseJsonText<parseFlags> (document, text).empty() && ! document.HasParseError();
    }

    /** The text of a JSON string value, whole: with its length, so a zero byte inside it
        does not end it. */
    inline std::string jsonStringOf (const rapidjson::Value& value)
    {
        return { value.GetString(), value.GetStringLength() };
    }
} // namespace kalvor::studio
