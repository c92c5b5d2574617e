/*
 * Reads a sound project file once, capped at largestJsonFile bytes, and strips a UTF-8 byte order
 * mark. It then parses the text as JSON and returns the top-level string "name", or nothing at the
 * first failure.
 */
#include "kit/SoundProjectName.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"

namespace kitdocument
{
    std::optional<std::string> readSoundProjectName (const std::filesystem::path& project)
    {
        auto read = kalvor::studio::readRegularFile (project, kalvor::studio::largestJsonFile);
        if (read.access != kalvor::studio::FileAccess::readable)
            return std::nullopt;

        auto text = std::move (read.bytes);

        // The three-byte UTF-8 byte order mark is dropped before the text reaches the parser.
        if (text.starts_with ("\xEF\xBB\xBF"))
            text.erase (0, 3);

        rapidjson::Document document;
        if (! kalvor::studio::parsedJsonText (document, text) || ! document.IsObject())
            return std::nullopt;

        const auto name = document.FindMember ("name");
        if (name == document.MemberEnd() || ! name->value.IsString())
            return std::nullopt;

        // Copies by the stored length, so a name holding embedded NUL characters is kept whole.
        return std::string (name->value.GetString(), name->value.GetStringLength());
    }
} // namespace kitdocument
