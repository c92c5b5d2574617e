/*
 * Turns a validated kit document into per-instrument export records, then narrows and lists them
 * for sending. collectKitInstrumentExports walks every instrument and articulation. It derives
 * controller-group ranges, enforces the export rules and resolves each sound path to an absolute,
 * lexically normal path. selectInstrumentExports and soundFilesToExport work only on that output,
 * comparing sounds by those normalised paths. checkUniqueSoundNames is called once per sound
 * against a map the caller keeps across calls, so names are checked across the whole export.
 */
#include "kit/KitExport.h"

#include "app/StoredPaths.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "kit/KitDocument.h"
#include "kit/KitDocumentDetail.h"

#include <algorithm>
#include <juce_core/juce_core.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

namespace kalvor::studio
{
    namespace
    {
        // Counted across the whole kit, once per articulation that has a sound and sits in a
        // controller group.
        constexpr int maximumControllerGroupSounds = 16;

        std::string inQuotes (std::string_view text)
        {
            return "'" + std::string (text) + "'";
        }

        // The effective range of every articulation that is in a controller group: a
        // non-empty mapping shared with another articulation of the instrument.
        std::vector<std::optional<kitdocument::CtrlRange>> controllerGroupRanges (const rapidjson::Value& articulations)
        {
            // One slot per articulation; slots outside a controller group stay empty.
            std::vector<std::optional<kitdocument::CtrlRange>> ranges (articulations.Size());

            const auto readGroup = [&] (std::span<const unsigned> members)
            {
                const auto key = kitdocument::detail::mappingKeyViewOf (articulations[members.front()]);
                // Only groups sharing a non-empty "mapping" with at least two members count: two
                // articulations mapped "kick" form one, two with only mappingGroup "g" do not.
                // members is never empty because forEachMappingGroup always starts a group with
                // its first index.
                if (members.size() < 2 || key.kind != kitdocument::detail::MappingKeyView::Kind::mapping)
                    return;

                // Used positionally, so groupRanges[k] is taken as the range of articulation
                // members[k].
                const auto groupRanges = kitdocument::detail::groupRanges (articulations, members);
                for (size_t k = 0; k < members.size(); ++k)
                    ranges[members[k]] = groupRanges[k];
            };

            kitdocument::detail::forEachMappingGroup (articulations, readGroup);

            return ranges;
        }

        // The exported name becomes a file or folder name inside the export folder; it must
        // not be able to name anything outside it.
        bool isSingleFileName (std::string_view name) noexcept
        {
            // The explicit length of 3 includes the NUL byte, which a view built from the bare
            // literal would drop at its first NUL.
            return name != "." && name != ".." && name.find_first_of (std::string_view ("/\\\0", 3)) == std::string_view::npos;
        }
    } // namespace

    std::vector<KitInstrumentExport> collectKitInstrumentExports (const rapidjson::Value& kit, const std::filesystem::path& kitFile)
    {
        // validateKit throws for an invalid kit, and that exception propagates; false is the valid
        // legacy form.
        if (! kitdocument::validateKit (kit))
            throw std::runtime_error ("Convert this kit before exporting it.");

        const auto kitFolder = kitFile.parent_path();
        const auto& instruments = kit["instruments"];

        std::vector<KitInstrumentExport> exports;
        exports.reserve (instruments.Size());

        // Both sets hold views into the kit document, so the document must stay unchanged during
        // the call.
        std::unordered_set<std::string_view> kitMappings;
        int controllerGroupSounds = 0;

        for (rapidjson::SizeType index = 0; index < instruments.Size(); ++index)
        {
            const auto& instrument = instruments[index];
            const auto& articulations = *kitdocument::articulationsOf (instrument);

            auto& entry = exports.emplace_back();
            entry.name = kitdocument::detail::textMember (instrument, "name");
            entry.studioId = kitdocument::detail::textMember (instrument, "studioId");
            entry.instrumentIndex = index;

            const auto ranges = controllerGroupRanges (articulations);
            // Per instrument, so a mapping repeated within one instrument reaches kitMappings only
            // once.
            std::unordered_set<std::string_view> instrumentMappings;

            for (rapidjson::SizeType j = 0; j < articulations.Size(); ++j)
            {
                const auto mapping = kitdocument::detail::textMember (articulations[j], "mapping");
                const auto soundPath = kitdocument::detail::textMember (articulations[j], "soundPath");
                const bool inControllerGroup = ranges[j].has_value();

                // An articulation without a sound is simply left out, unless it sits in a
                // controller group, where every range must have a sound.
                if (soundPath.empty())
                {
                    if (inControllerGroup)
                        throw std::runtime_error ("Choose a sound for every controller range before exporting mapping " + inQuotes (mapping) + ".");
                    continue;
                }

                // Refused as the text stands, before any path is made of it or any file
                // call: opening it could contact a server or a device.
                if (! kitdocument::isLocalStoredPath (soundPath))
                    throw std::runtime_error (kitdocument::notLocalPathMessage (soundPath));

                // Trace: instrument 0 uses "kick" twice; the second insert into instrumentMappings
                // fails and short-circuits. When instrument 1 then uses "kick", its own insert
                // succeeds but the kit insert fails, and this throws. Empty mappings are never
                // checked.
                if (! mapping.empty() && instrumentMappings.insert (mapping).second && ! kitMappings.insert (mapping).second)
                    throw std::runtime_error ("Mapping " + inQuotes (mapping) + " is assigned to more than one instrument. Keep sounds that share a mapping in the same instrument before exporting.");

                KitInstrumentExport::Articulation record;

                if (inControllerGroup)
                {
                    record.range = *ranges[j];
                    record.hasRange = true;

                    // Width is upper minus lower: [40,41] throws, [40,42] passes.
                    if (record.range.upper - record.range.lower < 2)
                        throw std::runtime_error ("Controller range for mapping " + inQuotes (mapping) + " (" + utf8Of (kitdocument::pathFromStoredText (soundPath).filename())
                                                  + ") is narrower than 2%. Widen this range before exporting so Kalvor can preserve its limits.");

                    // Pre-increment, so the 17th controller-group sound throws.
                    if (++controllerGroupSounds > maximumControllerGroupSounds)
                        throw std::runtime_error ("Controller groups exceed Kalvor's limit of 16 sounds per kit. Reduce the number of sounds in controller groups before exporting.");
                }

                // Resolved against the kit's folder and then normalised, so the same file written
                // two ways gives one key for selection and de-duplication.
                const auto soundFile = kitdocument::resolveStoredPath (soundPath, kitFolder);
                record.soundPath = normalisedSoundPath (soundFile);
                record.mapping = mapping;
                entry.articulations.push_back (std::move (record));
            }
        }

        return exports;
    }

    std::vector<KitInstrumentExport> selectInstrumentExports (const std::vector<KitInstrumentExport>& instruments, const std::vector<unsigned>& selected)
    {
        // The set removes duplicates and sorts, so checking the largest index covers every
        // selected one.
        const std::set<unsigned> chosen (selected.begin(), selected.end());

        if (chosen.empty())
            throw std::runtime_error ("Select one or more instrument pads to send.");

        if (*chosen.rbegin() >= instruments.size())
            throw std::runtime_error ("The instrument selection changed. Select the pads again.");

        std::vector<KitInstrumentExport> result;
        std::set<std::filesystem::path> selectedSounds;
        std::set<std::filesystem::path> otherSounds;

        for (unsigned i = 0; i < instruments.size(); ++i)
        {
            const auto& instrument = instruments[i];
            const bool isSelected = chosen.contains (i);

            if (isSelected)
            {
                // Only selected instruments need a studioId; unselected ones never reach the
                // result.
                if (instrument.studioId.empty())
                    throw std::runtime_error ("Reopen this kit to assign instrument identities before sending a selection.");

                result.push_back (instrument);
            }

            // Sounds of every instrument are recorded, so selected sounds can be compared against
            // unselected ones.
            for (const auto& articulation : instrument.articulations)
                (isSelected ? selectedSounds : otherSounds).insert (articulation.soundPath);
        }

        // E.g. instruments 0 and 1 both use the same snare file; selecting only 0 throws here.
        for (const auto& sound : selectedSounds)
            if (otherSounds.contains (sound))
                throw std::runtime_error ("A selected instrument shares a sound with an unselected instrument. Select all instruments using that sound before sending.");

        return result;
    }

    std::vector<std::filesystem::path> soundFilesToExport (const std::vector<KitInstrumentExport>& instruments)
    {
        std::vector<std::filesystem::path> files;
        // `seen` only removes repeats; files keep the order of their first use.
        std::set<std::filesystem::path> seen;

        for (const auto& instrument : instruments)
            for (const auto& articulation : instrument.articulations)
                if (seen.insert (articulation.soundPath).second)
                    files.push_back (articulation.soundPath);

        return files;
    }

    void checkUniqueSoundNames (ExportedSoundNames& names, const std::filesystem::path& soundProject, const std::string& name)
    {
        if (! isSingleFileName (name))
            throw std::runtime_error ("The sound name " + inQuotes (name) + " cannot be used as a file name: it must not contain '/' or '\\' or be '.' or '..'. Rename the sound before exporting this kit.");

        // The entry for this same project is skipped in the loop, so calling again for one project
        // under the same or a new name never conflicts with itself.
        auto key = normalisedSoundPath (soundProject);

        // Case-insensitive comparison: "Kick" and "kick" from two different projects conflict.
        for (const auto& [path, existing] : names)
            if (path != key && textcase::equalIgnoringCaseUtf8 (existing, name))
                throw std::runtime_error ("Two sounds are named " + inQuotes (name) + ". Rename one sound before exporting this kit.");

        // Written only after every check has passed, so a call that throws leaves `names`
        // unchanged.
        names[std::move (key)] = name;
    }

    std::filesystem::path normalisedSoundPath (const std::filesystem::path& path)
    {
        // Purely lexical: "a/./b/../c" becomes "a/c" under the current folder, and links are not
        // followed.
        return std::filesystem::absolute (path).lexically_normal();
    }
} // namespace kalvor::studio
