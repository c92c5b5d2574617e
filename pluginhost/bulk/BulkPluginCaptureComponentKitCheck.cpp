// The check of a planned bulk run against the destination kit.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/JuceJsonParsing.h"
#include "app/StoredPaths.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "kit/SoundProjectName.h"
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "pluginhost/bulk/PresetPaths.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace kalvor::pluginhost
{
    namespace
    {
        // The total number of sounds, kit and plan together, that may sit in CTRL groups; a
        // mapping with a single sound is not a group and does not count toward it.
        constexpr int ctrlGroupSoundLimit = 16;
        // How much of the CC scale, up to 100, the last existing sound of a mapping must span
        // before another can be added: ctrlRange [97, 100] leaves 100 - 97 = 3 < 4 and is refused,
        // while [96, 100] leaves exactly 4 and passes.
        constexpr int smallestFinalRangeToSplit = 4;

        // Every refusal of the check goes through here, so callers of checkDestinationKit receive
        // the user's sentence as the runtime_error's what().
        [[noreturn]] void fail (const juce::String& sentence)
        {
            throw std::runtime_error (sentence.toStdString());
        }

        // Refuses a missing file, text that does not parse, and a root that parses but is not a
        // JSON object, such as a top-level array.
        juce::var readKit (const juce::File& kitFile)
        {
            juce::var kit;

            if (! kitFile.existsAsFile() || studio::parseJsonFromOutside (studio::readTextFile (kitFile), kit).failed()
                || kit.getDynamicObject() == nullptr)
                fail ("Could not read the destination kit before capture.");

            return kit;
        }

        // Yields nullptr both for a non-object and for a member that is missing or not an array,
        // so callers need only one null test.
        const juce::Array<juce::var>* arrayOf (const juce::var& object, const char* key)
        {
            // An array is an object to juce::var too; only a JSON object has members.
            return object.getDynamicObject() != nullptr ? object[key].getArray() : nullptr;
        }

        // Yields empty text for a non-object; a missing member also converts to empty text through
        // juce::var.
        juce::String textOf (const juce::var& object, const char* key)
        {
            return object.getDynamicObject() != nullptr ? object[key].toString() : juce::String();
        }

        // Copies the enabled rows in their plan order; the disabled ones take no part in any check
        // below.
        std::vector<BulkCaptureInstrument> enabledRows (const BulkCaptureConfiguration& configuration)
        {
            std::vector<BulkCaptureInstrument> rows;

            for (const auto& row : configuration.instruments)
                if (row.enabled)
                    rows.push_back (row);

            return rows;
        }

        /** A row against the kit's instruments of its pad name: one such instrument at most,
            and a mapping there that the plan can still join. */
        void checkRowAgainstInstruments (const BulkCaptureInstrument& row,
                                         const std::vector<BulkCaptureInstrument>& rows,
                                         const juce::Array<juce::var>& instruments)
        {
            // Pad names are compared trimmed and ignoring case, so " snare" and "Snare" name the
            // same instrument.
            const auto pad = row.destinationPadName().trim();
            const auto articulation = row.articulation.trim();
            bool matched = false;
            int sameMapping = 0;
            juce::var finalRange;

            for (const auto& instrument : instruments)
            {
                if (! textcase::equalIgnoringCase (textOf (instrument, "name").trim(), pad))
                    continue;

                // A second instrument with this name fails even when the first had no matching
                // mapping, because the row could not tell which one to join.
                if (matched)
                    fail ("More than one instrument is named '" + pad + "'. Rename one before capturing into this kit.");

                matched = true;
                const auto* articulations = arrayOf (instrument, "articulations");

                // Without an articulation or an articulations array there is nothing to compare,
                // but the loop goes on so a duplicate name is still caught.
                if (articulation.isEmpty() || articulations == nullptr)
                    continue;

                for (const auto& existing : *articulations)
                {
                    // Only string mappings are considered, and they must equal the trimmed
                    // articulation exactly, letter case included.
                    if (existing.getDynamicObject() == nullptr || ! existing["mapping"].isString() || existing["mapping"].toString() != articulation)
                        continue;

                    // The kit already holds this mapping and the plan captures several sounds into
                    // it, so the new CC positions could not be placed beside the old ones.
                    if (BulkPluginCaptureComponent::sharesMappingKeyWithOtherRow (row, rows))
                        fail ("Instrument '" + pad + "' already contains mapping '" + articulation
                              + "'. Its original capture CC values are unknown. Remove or remap those sounds, "
                                "or use another instrument name, before capturing this CTRL group.");

                    // When several sounds match, the range kept is that of the last one listed,
                    // and that is the one checked below.
                    finalRange = existing["ctrlRange"];
                    ++sameMapping;
                }
            }

            // The span test applies only when the mapping already has two or more sounds; a single
            // existing sound passes regardless of its range.
            if (sameMapping > 1 && finalRange.isArray() && finalRange.size() == 2
                && 100 - static_cast<int> (finalRange[0]) < smallestFinalRangeToSplit)
                fail ("The final CTRL range for '" + articulation
                      + "' must span at least 4% to add another sound. Widen it on the pads page before capturing.");
        }

        /** Every mapping, kit and plan together, with one owner, and the CTRL groups within
            the module's limit. */
        void checkMappings (const juce::Array<juce::var>* instruments, const std::vector<BulkCaptureInstrument>& rows)
        {
            // owners maps a mapping to the lower-case instrument that holds it, and groupCounts
            // counts the sounds per instrument and mapping pair.
            std::map<juce::String, juce::String> owners;
            std::map<std::pair<juce::String, juce::String>, int> groupCounts;

            if (instruments != nullptr)
            {
                for (const auto& instrument : *instruments)
                {
                    // Lower-cased so that it compares with the lower-cased pad names of the rows
                    // below.
                    const auto owner = textcase::lowerCase (textOf (instrument, "name").trim());

                    if (const auto* articulations = arrayOf (instrument, "articulations"))
                    {
                        for (const auto& existing : *articulations)
                        {
                            const auto mapping = textOf (existing, "mapping");

                            if (mapping.isEmpty())
                                continue;

                            // emplace keeps the first owner listed; groupCounts still counts the
                            // sound under its own instrument.
                            owners.emplace (mapping, owner);
                            ++groupCounts[{ owner, mapping }];
                        }
                    }
                }
            }

            for (const auto& row : rows)
            {
                // The pad is lower-cased to match the owners gathered from the kit.
                const auto pad = textcase::lowerCase (row.destinationPadName().trim());
                const auto articulation = row.articulation.trim();

                if (articulation.isEmpty())
                    continue;

                // The owner may come from the kit or from an earlier row, so two plan rows that
                // give one mapping to different pads also fail here.
                if (const auto owner = owners.find (articulation); owner != owners.end() && owner->second != pad)
                    fail ("Mapping '" + articulation
                          + "' is assigned to different instruments. Use the same instrument name for sounds sharing a mapping so the kit can be exported.");

                // A mapping new to both the kit and the plan gets this row's pad as its owner; for
                // a known mapping, emplace leaves the owner unchanged.
                owners.emplace (articulation, pad);
                ++groupCounts[{ pad, articulation }];
            }

            // Kit groups of 2 and 12 sounds plus 3 planned rows into the first give 5 + 12 = 17,
            // which is more than 16 and fails.
            int soundsInGroups = 0;

            for (const auto& [group, count] : groupCounts)
                if (count > 1)
                    soundsInGroups += count;

            if (soundsInGroups > ctrlGroupSoundLimit)
                fail ("This capture would exceed Kalvor's limit of 16 sounds in CTRL groups. Reduce the selected controller positions before capturing.");
        }
    } // namespace

    // The checks run before any names are gathered, so a refusal throws without reading a single
    // sound project.
    juce::StringArray BulkPluginCaptureComponent::checkDestinationKit (const juce::File& kitFile, const BulkCaptureConfiguration& configuration)
    {
        const auto kit = readKit (kitFile);
        const auto* instruments = arrayOf (kit, "instruments");
        const auto rows = enabledRows (configuration);

        // A kit without an instruments array skips the per-row checks, but the plan's own mappings
        // are still checked below.
        if (instruments != nullptr)
            for (const auto& row : rows)
                checkRowAgainstInstruments (row, rows, *instruments);

        checkMappings (instruments, rows);

        // Names come first from the sound paths of the articulations, then from the kit's "sounds"
        // list; addOnce keeps a single copy across both.
        juce::StringArray names;
        const auto kitFolder = kitFile.getParentDirectory();

        if (instruments != nullptr)
            for (const auto& instrument : *instruments)
                if (const auto* articulations = arrayOf (instrument, "articulations"))
                    for (const auto& articulation : *articulations)
                        addExistingSoundNames (kitFolder, textOf (articulation, "soundPath"), names);

        if (const auto* sounds = arrayOf (kit, "sounds"))
            for (const auto& sound : *sounds)
                addExistingSoundNames (kitFolder, textOf (sound, "path"), names);

        return names;
    }

    void BulkPluginCaptureComponent::addExistingSoundNames (const juce::File& kitFolder, const juce::String& soundPath, juce::StringArray& names)
    {
        // An empty path adds nothing and reads nothing.
        if (soundPath.isEmpty())
            return;

        // Names that differ only in letter case, in any script, are one name.
        const auto addOnce = [&names] (const juce::String& name)
        {
            // A linear scan over the names gathered so far, since a sorted or hashed lookup would
            // not compare text ignoring case.
            if (std::none_of (names.begin(), names.end(), [&name] (const juce::String& known)
                              { return textcase::equalIgnoringCase (known, name); }))
                names.add (name);
        };

        // The file name is taken whether or not the file exists: a path whose last part is Kick
        // with any extension adds "Kick".
        const auto resolved = kitdocument::resolveStoredPath (soundPath.toStdString(), studio::pathOf (kitFolder));
        if (const auto fileName = studio::fileOf (resolved).getFileNameWithoutExtension(); fileName.isNotEmpty())
            addOnce (fileName);

        // Only a regular file is read: a kit may name a pipe or a device, whose reading
        // would block the message thread. A network or device path is not even looked at.
        if (! kitdocument::isLocalStoredPath (soundPath.toStdString()))
            return;

        // A project without a readable name, or with an empty one, adds only its file name.
        if (const auto name = kitdocument::readSoundProjectName (resolved))
            if (const auto text = studio::juceText (*name); text.isNotEmpty())
                addOnce (text);
    }

    // The row counts itself when it is enabled and has a key, so only a count above one means that
    // another row shares it.
    bool BulkPluginCaptureComponent::sharesMappingKeyWithOtherRow (const BulkCaptureInstrument& row, const std::vector<BulkCaptureInstrument>& rows)
    {
        int sharing = 0;

        for (const auto& other : rows)
            if (haveSameMappingKey (row, other))
                ++sharing;

        return sharing > 1;
    }

    bool BulkPluginCaptureComponent::haveSameMappingKey (const BulkCaptureInstrument& a, const BulkCaptureInstrument& b)
    {
        // A disabled row never shares a mapping, even when its key matches.
        if (! a.enabled || ! b.enabled)
            return false;

        // An empty key never matches, so rows without a mapping never form a group.
        const auto key = capturegrouping::mappingKey (a);
        return key.isNotEmpty() && key == capturegrouping::mappingKey (b);
    }

    // Matching is by exact message text, so a problem is recognised only when it is worded exactly
    // as the validation produces it.
    bool BulkPluginCaptureComponent::isTableRowProblem (const BulkCaptureConfiguration& configuration, const juce::String& problem)
    {
        for (const auto& found : validateOutputMapping (configuration.mapping))
            if (found.field != OutputMappingField::general && found.message == problem)
                return true;

        // Only selection, name and controller-value problems count as shown by the instrument
        // table; any other instrument problem is not a table-row problem.
        for (const auto& found : validateBulkCaptureInstruments (configuration.instruments))
            if ((found.field == BulkCaptureField::selection || found.field == BulkCaptureField::name
                 || found.field == BulkCaptureField::controllerValue)
                && found.message == problem)
                return true;

        // Any other text, including an output-mapping problem of the general field, is not a
        // table-row problem.
        return false;
    }
} // namespace kalvor::pluginhost
