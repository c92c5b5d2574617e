#include "kiteditor/KitFileWriter.h"

#include "app/JsonWriting.h"
#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"
#include "sound/FileReplacement.h"

#include <fmt/format.h>
#include <stdexcept>

namespace
{
    /** The text with every line feed preceded by a carriage return. JSON strings carry
        their line breaks escaped, so every line feed of the text ends a line. */
    std::string withCrLfLineEnds (const std::string& text)
    {
        std::string result;
        result.reserve (text.size() + text.size() / 16);

        for (const auto c : text)
        {
            if (c == '\n')
                result += '\r';

            result += c;
        }

        return result;
    }
} // namespace

void saveKitDocument (const std::filesystem::path& kitFile, const rapidjson::Document& document)
{
    if (kitFile.empty())
        throw std::runtime_error ("Kit file is not set");

    kitdocument::validateKit (document);

    const auto text = withCrLfLineEnds (toJsonString (document));

    if (replaceFileContents (kitFile, text.data(), text.size()).has_value())
        throw std::runtime_error (fmt::format ("Could not save kit: {}", kalvor::studio::genericUtf8Of (kitFile)));
}
