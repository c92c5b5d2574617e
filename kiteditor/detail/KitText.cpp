#include "kiteditor/detail/KitText.h"

#include "app/StoredPaths.h"

namespace kiteditor::detail
{
    juce::String fromUtf8 (std::string_view text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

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
        return text != nullptr ? fromUtf8 ({ text->GetString(), text->GetStringLength() }) : juce::String();
    }

    std::filesystem::path storedPathOf (const rapidjson::Value& object, const char* key)
    {
        const auto* text = textMember (object, key);
        return text != nullptr ? kitdocument::pathFromStoredText ({ text->GetString(), text->GetStringLength() }) : std::filesystem::path();
    }

    juce::File fileOf (const std::filesystem::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.string().c_str()));
    }

    std::filesystem::path pathOf (const juce::File& file)
    {
        return std::filesystem::path (file.getFullPathName().toStdString());
    }
} // namespace kiteditor::detail
