/*
 * Reads text members of rapidjson objects as JUCE strings or stored paths. Every reader goes
 * through textMember, so a value that is not an object, a missing key and a member that is not a
 * string all give an empty result rather than an error.
 */
#include "kiteditor/detail/KitText.h"

#include "app/StoredPaths.h"
#include "app/Utf8Text.h"

namespace kiteditor::detail
{
    const rapidjson::Value* textMember (const rapidjson::Value& object, const char* key)
    {
        if (! object.IsObject())
            return nullptr;

        const auto member = object.FindMember (key);
        return member != object.MemberEnd() && member->value.IsString() ? &member->value : nullptr;
    }

    bool hasNonEmptyText (const rapidjson::Value& object, const char* key)
    {
        const auto* text = textMember (object, key);
        return text != nullptr && text->GetStringLength() > 0;
    }

    juce::String textOf (const rapidjson::Value& object, const char* key)
    {
        const auto* text = textMember (object, key);
        // Passes pointer and length, so the text's full length is kept instead of stopping at the
        // first null character.
        return text != nullptr ? kalvor::studio::juceText ({ text->GetString(), text->GetStringLength() }) : juce::String();
    }

    std::filesystem::path storedPathOf (const rapidjson::Value& object, const char* key)
    {
        const auto* text = textMember (object, key);
        return text != nullptr ? kitdocument::pathFromStoredText ({ text->GetString(), text->GetStringLength() }) : std::filesystem::path();
    }
} // namespace kiteditor::detail
