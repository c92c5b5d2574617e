// DrumImporter: the ".preset.json" that describes an exported sound to the module.

#include "sound/DrumImporter.h"

#include "app/Utf8Text.h"

#include "app/JsonFiles.h"
#include "app/Utf8Paths.h"
#include "sound/LayoutJsonDocument.h"
#include "sound/SoundFileNames.h"

namespace
{
    // One hit layer as a two-element array, [start, end].
    rapidjson::Value layerPair (int start, int end, rapidjson::Document::AllocatorType& allocator)
    {
        rapidjson::Value pair (rapidjson::kArrayType);
        pair.PushBack (start, allocator);
        pair.PushBack (end, allocator);
        return pair;
    }
} // namespace

std::filesystem::path DrumImporter::presetPathIn (const std::filesystem::path& folder) const
{
    // The name stays as it is inside the preset; only the file name is kept from
    // leaving the export folder.
    return folder / kalvor::studio::pathFromUtf8 (soundfilenames::fileComponent (name + ".preset.json", "Sound.preset.json"));
}

void DrumImporter::writePresetJson (const DrumSound& sound,
                                    const std::filesystem::path& folder,
                                    const std::vector<std::filesystem::path>& layerFileNames) const
{
    const auto presetPath = presetPathIn (folder);

    LayoutJsonDocument preset;
    auto& allocator = preset.allocator();
    rapidjson::Value object (rapidjson::kObjectType);

    addStringMember ("name", name, object, allocator);

    // An empty mode is left out of the preset rather than written empty.
    if (! transientMode.empty())
        addStringMember ("transientMode", transientMode, object, allocator);

    // Written only when positive; 0 or less leaves the member out.
    if (chokeTime > 0.0)
        addDoubleMember ("chokeTime", chokeTime, object, allocator);

    addDoubleMember ("transientAttack", transientAttack, object, allocator);
    addDoubleMember ("transientDuration", transientDuration, object, allocator);
    // Counts tracks, which is also the length of audioFiles, mixerInputs and pregains below.
    addIntMember ("numOfLayers", static_cast<int> (tracks->size()), object, allocator);
    addDoubleMember ("sampleRate", sampleRate, object, allocator);
    // Clamped at 0 first, because a negative value cast to unsigned would wrap to a huge number.
    addUintMember ("sampleFadeOutMs", static_cast<unsigned int> (std::max (0, sampleFadeOutMs)), object, allocator);
    addBoolMember ("selfDampening", selfDampening, object, allocator);
    addBoolMember ("crossFading", crossFading, object, allocator);

    rapidjson::Value audioFiles (rapidjson::kArrayType);
    rapidjson::Value maxLayersDb (rapidjson::kArrayType);
    rapidjson::Value mixerInputs (rapidjson::kArrayType);
    rapidjson::Value pregains (rapidjson::kArrayType);

    for (std::size_t k = 0; k < tracks->size(); ++k)
    {
        // The module reads Windows-style paths: "render\track-1-Kick.wav".
        const auto file = kalvor::studio::utf8Of (renderFolderName) + "\\" + (k < layerFileNames.size() ? kalvor::studio::utf8Of (layerFileNames[k]) : std::string());
        audioFiles.PushBack (rapidjson::Value (file, allocator), allocator);
        // A layer with no recorded level is written as -100.
        maxLayersDb.PushBack (widenForJson (k < layerMaxDb.size() ? layerMaxDb[k] : -100.0f), allocator);
    }

    for (const auto& track : *tracks)
    {
        mixerInputs.PushBack (rapidjson::Value (track->mixerInput, allocator), allocator);
        pregains.PushBack (track->pregain, allocator);
    }

    object.AddMember ("audioFiles", audioFiles, allocator);
    object.AddMember ("maxLayersDb", maxLayersDb, allocator);
    object.AddMember ("mixerInputs", mixerInputs, allocator);
    object.AddMember ("pregains", pregains, allocator);
    addAlternativeSamples (sound, object, allocator);

    rapidjson::Value sounds (rapidjson::kArrayType);
    // The preset holds its one sound inside a one-entry array.
    sounds.PushBack (object, allocator);

    preset.set ("name", name);
    preset.set ("sounds", std::move (sounds), { false, false, false, false, false, true, true });
    // Like every file of the studio, never written in place: a killed export leaves the
    // previous preset or none, never a cut one.
    replaceTextFile (presetPath, preset.toText(), true);
}

void DrumImporter::addAlternativeSamples (const DrumSound& sound, rapidjson::Value& soundObject, rapidjson::Document::AllocatorType& allocator) const
{
    // The chart's ranges apply only while they still match the groups one to one.
    const bool useChartRanges = alternativeSampleDbRanges.size() == sound.layers.size();
    rapidjson::Value groups (rapidjson::kArrayType);

    for (std::size_t k = 0; k < sound.layers.size(); ++k)
    {
        const auto& group = *sound.layers[k];
        // Otherwise, each group's own min and max are used.
        const auto [minDb, maxDb] = useChartRanges ? alternativeSampleDbRanges[k] : DbRange { group.minDb, group.maxDb };

        rapidjson::Value object (rapidjson::kObjectType);
        addDoubleMember ("min", widenForJson (minDb), object, allocator);
        addDoubleMember ("max", widenForJson (maxDb), object, allocator);

        rapidjson::Value hits (rapidjson::kArrayType);

        for (const auto& member : group.members)
        {
            // Inactive hits are left out, so fatSamples may be shorter than the group's members,
            // or even empty.
            if (! member->active)
                continue;

            rapidjson::Value layers (rapidjson::kArrayType);

            // Each span becomes one [start, end] pair, in the order the member stores them.
            for (const auto& [start, end] : member->spans)
                layers.PushBack (layerPair (start, end, allocator), allocator);

            hits.PushBack (layers, allocator);
        }

        object.AddMember ("fatSamples", hits, allocator);
        groups.PushBack (object, allocator);
    }

    soundObject.AddMember ("alternativeSamples", groups, allocator);
}
