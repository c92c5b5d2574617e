#include "kit/DeviceKitMap.h"

#include "kit/KitExport.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kalvor::studio
{
namespace
{
    const std::string& exportedNameOf (const ExportedSoundNames& names, const std::filesystem::path& soundPath)
    {
        const auto found = names.find (normalisedSoundPath (soundPath));
        if (found == names.end() || found->second.empty())
            throw std::runtime_error ("Cannot map an articulation whose sound was not exported: " + soundPath.filename().string());

        return found->second;
    }

    rapidjson::Value text (const std::string& value, rapidjson::Document::AllocatorType& allocator)
    {
        return rapidjson::Value (value.c_str(), static_cast<rapidjson::SizeType> (value.size()), allocator);
    }

    rapidjson::Value soundsArray (const std::string& name, rapidjson::Document::AllocatorType& allocator)
    {
        rapidjson::Value sounds (rapidjson::kArrayType);
        sounds.PushBack (text (name, allocator), allocator);
        return sounds;
    }

    rapidjson::Value controllerGroupNote (const KitInstrumentExport& instrument,
                                          const std::string& mapping,
                                          const ExportedSoundNames& names,
                                          rapidjson::Document::AllocatorType& allocator)
    {
        rapidjson::Value ranges (rapidjson::kArrayType);

        for (const auto& member : instrument.articulations)
        {
            if (member.mapping != mapping)
                continue;

            if (! member.hasRange)
                throw std::runtime_error ("Cannot export an incomplete controller group for mapping '" + mapping + "'.");

            const auto& name = exportedNameOf (names, member.soundPath);

            rapidjson::Value range (rapidjson::kArrayType);
            range.PushBack (member.range.lower, allocator).PushBack (member.range.upper, allocator);

            rapidjson::Value entry (rapidjson::kObjectType);
            entry.AddMember ("range", range, allocator);
            entry.AddMember ("sounds", soundsArray (name, allocator), allocator);
            ranges.PushBack (entry, allocator);
        }

        rapidjson::Value ctrl (rapidjson::kObjectType);
        ctrl.AddMember ("ranges", ranges, allocator);
        return ctrl;
    }
} // namespace

void buildDeviceKitMap (rapidjson::Document& map, const std::vector<KitInstrumentExport>& instruments, const ExportedSoundNames& names)
{
    map.SetObject();
    auto& allocator = map.GetAllocator();
    rapidjson::Value pads (rapidjson::kArrayType);

    for (const auto& instrument : instruments)
    {
        auto name = instrument.name;
        std::vector<std::string_view> writtenMappings;
        rapidjson::Value notes (rapidjson::kArrayType);

        for (const auto& articulation : instrument.articulations)
        {
            const auto& exportedName = exportedNameOf (names, articulation.soundPath);

            if (name.empty())
                name = exportedName;

            if (! articulation.mapping.empty())
            {
                // A controller group is written whole at its first member.
                if (std::find (writtenMappings.begin(), writtenMappings.end(), articulation.mapping) != writtenMappings.end())
                    continue;

                writtenMappings.push_back (articulation.mapping);
            }

            rapidjson::Value note (rapidjson::kObjectType);

            if (! articulation.mapping.empty())
                note.AddMember ("articulation", text (articulation.mapping, allocator), allocator);

            if (articulation.hasRange)
                note.AddMember ("ctrl", controllerGroupNote (instrument, articulation.mapping, names, allocator), allocator);
            else
                note.AddMember ("sounds", soundsArray (exportedName, allocator), allocator);

            notes.PushBack (note, allocator);
        }

        if (name.empty())
            name = "Instrument " + std::to_string (instrument.instrumentIndex + 1);

        rapidjson::Value pad (rapidjson::kObjectType);
        pad.AddMember ("name", text (name, allocator), allocator);

        if (! instrument.studioId.empty())
            pad.AddMember ("studioId", text (instrument.studioId, allocator), allocator);

        pad.AddMember ("notes", notes, allocator);
        pads.PushBack (pad, allocator);
    }

    map.AddMember ("pads", pads, allocator);
}
} // namespace kalvor::studio
