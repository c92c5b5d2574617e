#pragma once

// Kits for the edit tests, written compactly, and a one-line summary of an instrument's
// articulations as the kit file holds them.

#include "KitViewTestSupport.h"
#include "app/Utf8Paths.h"

#include <string>
#include <vector>

namespace kitedittest
{
    /** One articulation: its sound's file stem, mapping, group name and saved range
        ("" and no range for none). */
    struct Sound
    {
        std::string name;
        std::string mapping;
        std::string group = {};
        std::vector<int> range = {};
    };

    /** An instrument of that name with those articulations; single quotes stand for
        double quotes. */
    inline std::string instrumentText (const std::string& name, const std::vector<Sound>& sounds, int id)
    {
        std::string text = "{'name': '" + name + "', 'studioId': '00000000-0000-4000-8000-" + juce::String::toHexString (id).paddedLeft ('0', 12).toStdString()
                           + "', 'image': 'none', 'imagePath': '', 'articulations': [";

        for (size_t i = 0; i < sounds.size(); ++i)
        {
            const auto& sound = sounds[i];
            text += std::string (i > 0 ? ", " : "") + "{'soundPath': 'sounds/" + sound.name + ".k-studio', 'mapping': '" + sound.mapping + "'";

            if (! sound.group.empty())
                text += ", 'mappingGroup': '" + sound.group + "'";

            if (sound.range.size() == 2)
                text += ", 'ctrlRange': [" + std::to_string (sound.range[0]) + ", " + std::to_string (sound.range[1]) + "]";

            text += "}";
        }

        return text + "]}";
    }

    /** A kit of instruments "I0", "I1", ... */
    inline std::string kitText (const std::vector<std::vector<Sound>>& instruments)
    {
        std::string text = "{'name': 'Edits', 'instruments': [";

        for (size_t i = 0; i < instruments.size(); ++i)
            text += std::string (i > 0 ? ", " : "") + instrumentText ("I" + std::to_string (i), instruments[i], static_cast<int> (i) + 1);

        return text + "]}";
    }

    /** The sound file stem of a stored path ("sounds/a.k-studio" gives "a"). */
    inline std::string stemOf (const std::string& storedPath)
    {
        return kalvor::studio::utf8Of (std::filesystem::path (storedPath).stem());
    }

    /** The articulations in file order: "stem" + " m=<mapping>" when mapped + " g" when it
        has a "mappingGroup" + " [l,u]" when it has a "ctrlRange", separated by "; ". */
    inline std::string summary (const rapidjson::Value& instrument)
    {
        std::string text;

        for (const auto& articulation : instrument["articulations"].GetArray())
        {
            if (! text.empty())
                text += "; ";

            text += stemOf (articulation["soundPath"].GetString());

            if (const std::string mapping = articulation["mapping"].GetString(); ! mapping.empty())
                text += " m=" + mapping;

            if (articulation.HasMember ("mappingGroup"))
                text += " g";

            if (articulation.HasMember ("ctrlRange"))
                text += " [" + std::to_string (articulation["ctrlRange"][0].GetInt()) + "," + std::to_string (articulation["ctrlRange"][1].GetInt()) + "]";
        }

        return text;
    }

    /** summary of instrument `index` of the kit file on disk. */
    inline std::string onDisk (const kitviewtest::KitView& kit, rapidjson::SizeType index)
    {
        const auto document = kit.kitOnDisk();
        return summary (document["instruments"][index]);
    }
} // namespace kitedittest
