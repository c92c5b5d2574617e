#pragma once

// Internal to the kit editor: kit document texts and paths as JUCE strings and files.
// Kit documents and paths hold UTF-8.

#include "app/Utf8Text.h"

#include <filesystem>
#include <juce_core/juce_core.h>
#include <rapidjson/document.h>
#include <string_view>

namespace kiteditor::detail
{
    /** The object's member when it is text; null when it is missing or not text, and when
        the value is not an object. */
    const rapidjson::Value* textMember (const rapidjson::Value& object, const char* key);

    /** True when textMember finds a text that is not empty. */
    bool hasNonEmptyText (const rapidjson::Value& object, const char* key);

    /** The member's text; empty when textMember finds none. */
    juce::String textOf (const rapidjson::Value& object, const char* key);

    /** The member's text as a stored path (read with the stored-path rule); empty when
        textMember finds none. */
    std::filesystem::path storedPathOf (const rapidjson::Value& object, const char* key);

    using kalvor::studio::fileOf;
    using kalvor::studio::pathOf;
} // namespace kiteditor::detail
