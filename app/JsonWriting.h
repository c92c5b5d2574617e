#pragma once

#include <rapidjson/document.h>
#include <string>
#include <vector>

/** The value pretty-printed with four-blank indentation, full precision, no final line feed.
    Settings, kits, the kit map and the preset list are written this way. */
std::string toJsonString (const rapidjson::Value& value);

/** The layout-controlled writer of sound projects and presets.

    A value at `depth` is written on one line when compactDepths[depth] is set;
    otherwise its elements or members go on lines of their own, indented by
    4 * (depth + 2) blanks, with the closing bracket indented by 4 * (depth + 1).
    Numbers keep at most three decimals (cut, not rounded). The result is correctly
    nested when its first line stands on a line indented by 4 * (depth + 1) blanks.
*/
std::string writeJsonValue (const rapidjson::Value& value, int depth, const std::vector<bool>& compactDepths);
