// The names of the sounds a bulk run creates: unique within the run and the kit, and
// usable as folder and file names on every platform the kits are opened on.

#include "pluginhost/bulk/BulkPluginCaptureRunner.h"

#include "app/TextCase.h"
#include "app/WindowsFileNames.h"

#include <map>
#include <set>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // The limit on a name's UTF-8 bytes, with any suffix included.
        constexpr int maximumSoundNameBytes = 180;

        // Control characters, DEL and the characters Windows forbids in file names are each
        // replaced with '-'.
        bool isReplacedCharacter (juce::juce_wchar character)
        {
            return character < 0x20 || character == 0x7f || juce::String ("<>:\"/\\|?*").containsChar (character);
        }

        // The number of bytes the code point takes in UTF-8.
        int utf8Length (juce::juce_wchar character)
        {
            return character < 0x80 ? 1 : character < 0x800 ? 2
                                      : character < 0x10000 ? 3
                                                            : 4;
        }

        /** The name's characters within the byte budget, reserved ones replaced. */
        juce::String safeCharactersWithin (const juce::String& name, int budget)
        {
            juce::String safe;
            int bytes = 0;

            // Stops at the first character that would exceed the budget, so a multi-byte character
            // is never split.
            for (auto text = name.getCharPointer(); ! text.isEmpty(); ++text)
            {
                const auto character = *text;
                bytes += utf8Length (character);

                if (bytes > budget)
                    break;

                safe += isReplacedCharacter (character) ? juce::juce_wchar ('-') : character;
            }

            return safe;
        }

        juce::String lowerCase (const juce::String& name)
        {
            return textcase::lowerCase (name);
        }
    } // namespace

    juce::String BulkPluginCaptureRunner::sanitiseSoundName (const juce::String& name, const juce::String& suffix)
    {
        // The suffix's bytes come off the budget first, so a long name is shortened and the suffix
        // always fits.
        const auto budget = juce::jmax (0, maximumSoundNameBytes - static_cast<int> (suffix.getNumBytesAsUTF8()));
        // Trailing spaces and dots are trimmed because Windows drops them from file names.
        auto base = safeCharactersWithin (name, budget).trim().trimCharactersAtEnd (" .");

        if (base.isEmpty())
            base = "Sound";

        const auto candidate = base + suffix;

        // A reserved device name, checked with the suffix attached, gets a leading '_' and is
        // sanitised again.
        if (studio::isReservedDeviceName (candidate.toStdString()))
            return sanitiseSoundName ("_" + base, suffix);

        return candidate;
    }

    // Works in two passes. The first sanitises each row's base name and counts rows per base,
    // ignoring case. The second adds suffixes and reserves each final name in row order.
    std::vector<juce::String> BulkPluginCaptureRunner::planSoundNames (const std::vector<BulkCaptureInstrument>& rows,
                                                                       const juce::StringArray& reservedNames)
    {
        std::set<juce::String> used;
        for (const auto& reserved : reservedNames)
            used.insert (lowerCase (reserved));

        std::vector<juce::String> bases;
        std::map<juce::String, int> rowsPerBase;

        for (const auto& row : rows)
        {
            const auto articulation = row.articulation.trim();
            // An ungrouped row with an articulation is named after the articulation; every other
            // row uses its own name.
            const auto& source = row.mappingGroup.isEmpty() && articulation.isNotEmpty() ? articulation : row.name;
            bases.push_back (sanitiseSoundName (source, {}));
            ++rowsPerBase[lowerCase (bases.back())];
        }

        std::vector<juce::String> names;

        for (std::size_t index = 0; index < rows.size(); ++index)
        {
            const auto& row = rows[index];
            const auto& base = bases[index];
            juce::String suffix;

            // A base shared by several rows, or already reserved, gets the note and any controller
            // value. For example, note 38 with value 64 gives "-note-38-cc-64".
            if (rowsPerBase[lowerCase (base)] > 1 || used.count (lowerCase (base)) > 0)
            {
                suffix = "-note-" + juce::String (row.midiNote);

                if (row.controllerValue.has_value())
                    suffix << "-cc-" << juce::String (*row.controllerValue);
            }

            auto name = sanitiseSoundName (base, suffix);
            // tries is fixed before the loop: it allows at most used.size() + 1 numbered names,
            // from "-2" upwards, before giving up.
            const auto tries = used.size() + 1;

            for (std::size_t attempt = 0; used.count (lowerCase (name)) > 0; ++attempt)
            {
                if (attempt == tries)
                    throw std::runtime_error ("Could not reserve a unique captured sound name");

                name = sanitiseSoundName (base, suffix + "-" + juce::String (static_cast<int> (attempt) + 2));
            }

            used.insert (lowerCase (name));
            names.push_back (name);
        }

        return names;
    }
} // namespace kalvor::pluginhost
