#pragma once

#include "app/JsonParsing.h"

#include <string_view>

namespace kalvor::testsupport::fuzzing
{
    /** Whether a target should hand the text to a caller of readJsonFile (app/JsonFiles.h):
        true when the reader parses it, or refuses it for its nesting (the inputs that once
        crashed it). Other text that does not parse only makes the reader wait and try
        again, twice, before it gives up (the unit tests show that), so the targets skip it
        and spend their time on the callers' own work. */
    inline bool worthAJsonFileRead (std::string_view text)
    {
        rapidjson::Document document;
        const auto hazard = kalvor::studio::parseJsonText<rapidjson::kParseCommentsFlag> (document, text);
        return ! hazard.empty() || ! document.HasParseError();
    }
} // namespace kalvor::testsupport::fuzzing
