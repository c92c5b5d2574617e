/*
 * Reads a sound project's JSON just far enough to get its name and mixer input names for display.
 * Anything unreadable, from a missing file to invalid JSON or a throw, gives a summary with no
 * name and no inputs. fileNameWithoutExtension supplies a display name from the path alone.
 */
#include "kiteditor/detail/SoundProjectSummary.h"

#include "app/JsonFiles.h"
#include "app/Utf8Text.h"
#include "kiteditor/detail/KitText.h"

#include <system_error>

namespace kiteditor::detail
{
    namespace
    {
        juce::String textOf (const rapidjson::Value& value)
        {
            return kalvor::studio::juceText (std::string_view (value.GetString(), value.GetStringLength()));
        }
    } // namespace

    SoundProjectSummary readSoundProjectSummary (const std::filesystem::path& file)
    {
        SoundProjectSummary summary;
        std::error_code error;

        // file_size reports failure through error with a non-zero result, so the trailing error
        // check catches what the zero test cannot.
        if (! std::filesystem::is_regular_file (file, error) || std::filesystem::file_size (file, error) == 0 || error)
            return summary;

        try
        {
            // May throw; the catch below turns any failure into the empty summary.
            const auto document = readJsonFile (file, JsonReadPause::none);
            if (! document->IsObject())
                return summary;

            if (const auto member = document->FindMember ("name"); member != document->MemberEnd() && member->value.IsString())
                summary.name = textOf (member->value);

            // Entries that are not strings are skipped; string entries keep their order.
            if (const auto member = document->FindMember ("mixerInputs"); member != document->MemberEnd() && member->value.IsArray())
                for (const auto& input : member->value.GetArray())
                    if (input.IsString())
                        summary.mixerInputs.add (textOf (input));
        }
        catch (...)
        {
            // A project that cannot be read gives no name and no tracks.
        }

        return summary;
    }

    juce::String fileNameWithoutExtension (const std::filesystem::path& file)
    {
        auto text = kalvor::studio::juceTextOf (file.filename());
        const auto dot = text.lastIndexOfChar ('.');
        // For example, "kit.v2.json" gives "kit.v2", "noext" stays as it is, and ".hidden" gives
        // the empty string.
        return dot >= 0 ? text.substring (0, dot) : text;
    }

} // namespace kiteditor::detail
