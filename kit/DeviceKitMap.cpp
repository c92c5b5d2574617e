/*
 * Builds the module's kit map by streaming SAX-style events into a rapidjson document through
 * Populate. ExportedNameIndex maps each articulation's sound path to its exported name and throws
 * when there is none. KitMapWriter walks the instruments in order, writing one pad each and, per
 * pad, one note per articulation without a mapping and one note per distinct mapping. The index
 * and the writer hold references only, so both live just for the Populate call.
 */
#include "kit/DeviceKitMap.h"

#include "app/Utf8Paths.h"
#include "kit/KitExport.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace kalvor::studio
{
    namespace
    {
        // Exported names by the text of their normalised path. The export list's paths are
        // normalised already, so nearly every lookup is one hash instead of a walk down the
        // map comparing paths element by element; any other path falls back to the map.
        class ExportedNameIndex
        {
        public:
            explicit ExportedNameIndex (const ExportedSoundNames& exportedNames)
                : names (exportedNames)
            {
                // The keys are views of the path strings owned by the export list, and the values
                // point at its names, so the index is only usable while that list lives unchanged.
                byText.reserve (names.size());
                for (const auto& [path, name] : names)
                    byText.emplace (path.native(), &name);
            }

            const std::string& nameOf (const std::filesystem::path& soundPath) const
            {
                const std::string* name = nullptr;

                // A path whose text matches exactly takes the hash lookup; otherwise the path is
                // normalised and looked up in the list itself.
                if (const auto found = byText.find (soundPath.native()); found != byText.end())
                    name = found->second;
                else if (const auto normalised = names.find (normalisedSoundPath (soundPath)); normalised != names.end())
                    name = &normalised->second;

                // An empty exported name is treated like a missing one.
                if (name == nullptr || name->empty())
                    throw std::runtime_error ("Cannot map an articulation whose sound was not exported: " + utf8Of (soundPath.filename()));

                return *name;
            }

        private:
            const ExportedSoundNames& names;
            std::unordered_map<std::basic_string_view<std::filesystem::path::value_type>, const std::string*> byText;
        };

        // Writes the map as SAX events straight into the document, which gives every object and
        // array exactly its size; members added one by one would each reserve room for 16.
        class KitMapWriter
        {
        public:
            KitMapWriter (const std::vector<KitInstrumentExport>& instrumentsToMap, const ExportedNameIndex& exportedNames)
                : instruments (instrumentsToMap), names (exportedNames)
            {
            }

            bool operator() (rapidjson::Document& out)
            {
                out.StartObject();
                key (out, "pads");
                out.StartArray();

                for (const auto& instrument : instruments)
                    writePad (out, instrument);

                // The count given to each End call is the number of elements or members just
                // written; the root holds only "pads".
                out.EndArray (static_cast<rapidjson::SizeType> (instruments.size()));
                out.EndObject (1);
                return true;
            }

        private:
            static void key (rapidjson::Document& out, std::string_view name)
            {
                // Keys are not copied (last argument false): every caller passes a string literal,
                // which outlives the document.
                out.Key (name.data(), static_cast<rapidjson::SizeType> (name.size()), false);
            }

            static void text (rapidjson::Document& out, const std::string& value)
            {
                // Values are copied, since their strings are locals or belong to the export data.
                out.String (value.c_str(), static_cast<rapidjson::SizeType> (value.size()), true);
            }

            static void sounds (rapidjson::Document& out, const std::string& name)
            {
                key (out, "sounds");
                out.StartArray();
                text (out, name);
                out.EndArray (1);
            }

            void writePad (rapidjson::Document& out, const KitInstrumentExport& instrument) const
            {
                // The pad is named after its first exported sound when the instrument has no name.
                auto name = instrument.name;
                // Looking up the first sound's name throws if that sound was not exported.
                if (name.empty() && ! instrument.articulations.empty())
                    name = names.nameOf (instrument.articulations.front().soundPath);
                if (name.empty())
                    name = "Instrument " + std::to_string (instrument.instrumentIndex + 1);

                out.StartObject();
                key (out, "name");
                text (out, name);
                // Counts "name" and "notes"; "studioId" adds one when present.
                rapidjson::SizeType members = 2;

                if (! instrument.studioId.empty())
                {
                    key (out, "studioId");
                    text (out, instrument.studioId);
                    ++members;
                }

                key (out, "notes");
                out.StartArray();
                rapidjson::SizeType notes = 0;
                // Views of mapping strings in instrument.articulations, which outlive this loop.
                std::vector<std::string_view> writtenMappings;

                for (const auto& articulation : instrument.articulations)
                {
                    // The name is looked up before the duplicate-mapping skip, so every
                    // articulation's sound must have been exported, even one folded into an
                    // earlier note.
                    const auto& exportedName = names.nameOf (articulation.soundPath);

                    if (! articulation.mapping.empty())
                    {
                        // A controller group is written whole at its first member.
                        if (std::find (writtenMappings.begin(), writtenMappings.end(), articulation.mapping) != writtenMappings.end())
                            continue;

                        writtenMappings.push_back (articulation.mapping);
                    }

                    out.StartObject();
                    // Starts at 1 for the "ctrl" or "sounds" member that every note gets.
                    rapidjson::SizeType noteMembers = 1;

                    if (! articulation.mapping.empty())
                    {
                        key (out, "articulation");
                        text (out, articulation.mapping);
                        ++noteMembers;
                    }

                    // An articulation with a range writes its whole mapping group as "ctrl"; one
                    // without writes only its own sound.
                    if (articulation.hasRange)
                        writeControllerGroup (out, instrument, articulation.mapping);
                    else
                        sounds (out, exportedName);

                    out.EndObject (noteMembers);
                    ++notes;
                }

                out.EndArray (notes);
                out.EndObject (members);
            }

            void writeControllerGroup (rapidjson::Document& out, const KitInstrumentExport& instrument, const std::string& mapping) const
            {
                key (out, "ctrl");
                out.StartObject();
                key (out, "ranges");
                out.StartArray();
                rapidjson::SizeType entries = 0;

                for (const auto& member : instrument.articulations)
                {
                    // Members are gathered in articulation order, so the ranges appear in the
                    // order the articulations are listed.
                    if (member.mapping != mapping)
                        continue;

                    // A single group member without a range stops the whole export.
                    if (! member.hasRange)
                        throw std::runtime_error ("Cannot export an incomplete controller group for mapping '" + mapping + "'.");

                    const auto& name = names.nameOf (member.soundPath);

                    out.StartObject();
                    key (out, "range");
                    out.StartArray();
                    out.Int (member.range.lower);
                    out.Int (member.range.upper);
                    out.EndArray (2);
                    sounds (out, name);
                    out.EndObject (2);
                    ++entries;
                }

                out.EndArray (entries);
                out.EndObject (1);
            }

            const std::vector<KitInstrumentExport>& instruments;
            const ExportedNameIndex& names;
        };
    } // namespace

    void buildDeviceKitMap (rapidjson::Document& map, const std::vector<KitInstrumentExport>& instruments, const ExportedSoundNames& names)
    {
        // Any previous content of map is discarded first.
        map.SetObject();

        const ExportedNameIndex index (names);
        KitMapWriter writer (instruments, index);
        // Populate calls the writer with the document as its handler.
        map.Populate (writer);
    }
} // namespace kalvor::studio
