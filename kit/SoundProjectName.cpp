#include "kit/SoundProjectName.h"

#include "app/JsonParsing.h"

#include <fstream>
#include <sstream>

namespace kitdocument
{
    std::optional<std::string> readSoundProjectName (const std::filesystem::path& project)
    {
        std::error_code error;
        if (! std::filesystem::is_regular_file (project, error))
            return std::nullopt;

        std::ifstream in (project, std::ios::binary);
        if (! in.is_open())
            return std::nullopt;

        std::ostringstream content;
        content << in.rdbuf();
        std::string text = content.str();

        if (text.starts_with ("\xEF\xBB\xBF"))
            text.erase (0, 3);

        rapidjson::Document document;
        if (! kalvor::studio::parsedJsonText (document, text) || ! document.IsObject())
            return std::nullopt;

        const auto name = document.FindMember ("name");
        if (name == document.MemberEnd() || ! name->value.IsString())
            return std::nullopt;

        return std::string (name->value.GetString(), name->value.GetStringLength());
    }
} // namespace kitdocument
