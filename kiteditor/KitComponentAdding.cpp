// KitComponent: sound projects entering the kit: as an articulation of an instrument, as an
// instrument of their own, and sounds finished by a bulk capture.

#include "kiteditor/KitComponent.h"

#include "app/JsonFiles.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "kit/ControllerRanges.h"
#include "kit/InstrumentIdentities.h"
#include "kit/InstrumentImages.h"
#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"
#include "kiteditor/KitFileWriter.h"
#include "kiteditor/detail/KitText.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <stdexcept>
#include <system_error>

using kiteditor::detail::fileOf;

namespace
{
    // Uses the error_code overload, so a permission or I/O error while checking counts as "not a
    // file" rather than throwing; an empty path is rejected before any file system call.
    bool isExistingFile (const std::filesystem::path& path)
    {
        std::error_code error;
        return ! path.empty() && std::filesystem::is_regular_file (path, error);
    }

    /** Reads the file as a sound project; nothing of it but its root object is needed. */
    void requireSoundProject (const std::filesystem::path& soundFile, const char* notAProject)
    {
        // Only a JSON root that is an object passes; an array or scalar root fails with the
        // caller's sentence, so each adding path reports its own wording.
        if (! readJsonFile (soundFile)->IsObject())
            throw std::runtime_error (notAProject);
    }

    /** A new articulation: the stored sound path, no colour, the mapping. */
    rapidjson::Value newArticulation (const std::string& soundPath, const std::string& mapping, kitediting::Allocator& allocator)
    {
        rapidjson::Value articulation (rapidjson::kObjectType);
        kitdocument::setText (articulation, "soundPath", soundPath, allocator);
        kitdocument::setText (articulation, "color", "", allocator);
        kitdocument::setText (articulation, "mapping", mapping, allocator);
        return articulation;
    }

    /** The kit's "instruments", added empty when the kit has none yet. */
    rapidjson::Value& instrumentsOf (rapidjson::Document& kit)
    {
        // Added with the kit's own allocator so the array lives as long as the document; the
        // lookup below then always finds the member.
        if (! kit.HasMember ("instruments"))
            kit.AddMember ("instruments", rapidjson::Value (rapidjson::kArrayType), kit.GetAllocator());

        return kit["instruments"];
    }

    /** The instrument whose trimmed name equals the name, letter case ignored; a new one at
        the end when none has it. */
    rapidjson::Value& captureDestination (rapidjson::Document& kit, const juce::String& name)
    {
        // Instruments whose name is missing or not text are skipped. Matching trims the stored
        // name and ignores case, so "Kick " and "kick" both match "kick".
        auto& instruments = instrumentsOf (kit);
        rapidjson::Value* found = nullptr;

        for (auto& instrument : instruments.GetArray())
        {
            if (kiteditor::detail::textMember (instrument, "name") == nullptr
                || ! textcase::equalIgnoringCase (kiteditor::detail::textOf (instrument, "name").trim(), name))
                continue;

            // A second match throws instead of picking one, so a capture never lands silently in
            // the wrong one of two like-named instruments.
            if (found != nullptr)
                throw std::runtime_error (fmt::format ("More than one instrument is named '{}'. Rename one before capturing into this kit.", name.toStdString()));

            found = &instrument;
        }

        if (found != nullptr)
            return *found;

        // The new instrument stores the name as passed (the caller has trimmed it) and a
        // lower-case UUID as its "studioId". PushBack moves the value into the array and leaves
        // the local one null, which is why the result is read back from the array's last element.
        auto& allocator = kit.GetAllocator();
        rapidjson::Value instrument (rapidjson::kObjectType);
        kitdocument::setText (instrument, "name", name.toStdString(), allocator);
        instrument.AddMember ("articulations", rapidjson::Value (rapidjson::kArrayType), allocator);
        kitdocument::setText (instrument, "studioId", textcase::lowerCase (juce::Uuid().toDashedString()).toStdString(), allocator);
        instruments.PushBack (instrument, allocator);
        return instruments[instruments.Size() - 1];
    }
} // namespace

//==============================================================================
bool KitComponent::addArticulation (size_t instrument, const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        // Fills in a missing "instruments", so the lookup below finds a member; the bounds check
        // still covers a request made before an edit removed that instrument.
        requireEditableKit();

        const auto& instruments = document["instruments"];
        if (! instruments.IsArray() || instrument >= instruments.Size())
            throw std::runtime_error ("The selected instrument is no longer available");

        if (! isExistingFile (soundFile))
            throw std::runtime_error ("The selected sound file does not exist");

        requireSoundProject (soundFile, "The selected file is not a sound project");

        auto& allocator = document.GetAllocator();
        auto& edited = document["instruments"][static_cast<rapidjson::SizeType> (instrument)];

        // An instrument whose articulations cannot be found is reported as gone, like an index out
        // of range.
        if (kitdocument::articulationsOf (edited) == nullptr)
            throw std::runtime_error ("The selected instrument is no longer available");

        auto& articulations = *kitdocument::articulationsOf (edited);
        // The push goes into the live document, not a copy; the catch below pops it when the write
        // fails, so the document again matches the file.
        articulations.PushBack (newArticulation (kitediting::storedPathText (makeKitRelativePath (soundFile)), {}, allocator), allocator);

        try
        {
            saveKit();
        }
        catch (...)
        {
            articulations.PopBack();
            throw;
        }

        // The selection is set before the rebuild, which refills the panel for it. The mark is
        // added after it, because the rebuild recreates every pad.
        selectedInstrument = instrument;
        selectedArticulation = static_cast<int> (articulations.Size()) - 1;

        rebuildSoundComponents();
        markPads ({ instrument });
        return true;
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot add articulation", failure);
        return false;
    }
}

bool KitComponent::addSoundAsInstrument (const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto appended = false;

    try
    {
        // Unlike the capture path, this edit changes the document in place. The flag below tells
        // the catch whether there is an appended instrument to take back out.
        requireEditableKit();

        auto& allocator = document.GetAllocator();
        rapidjson::Value articulations (rapidjson::kArrayType);
        articulations.PushBack (newArticulation (kitediting::storedPathText (makeKitRelativePath (soundFile)), {}, allocator), allocator);

        rapidjson::Value instrument (rapidjson::kObjectType);
        instrument.AddMember ("articulations", articulations, allocator);
        document["instruments"].PushBack (instrument, allocator);
        appended = true;

        // Names the new instrument before the write, so the file already stores its name.
        kitdocument::assignInstrumentNames (document, fileOf (kitFile));
        saveKit();
    }
    catch (const std::exception& failure)
    {
        // Only the appended instrument is popped. A failure before the push, such as in
        // requireEditableKit, leaves nothing to undo.
        if (appended)
            if (auto& instruments = document["instruments"]; instruments.IsArray() && ! instruments.Empty())
                instruments.PopBack();

        reportFailure ("Cannot add sound", failure);
        return false;
    }

    // The kit file already holds the instrument at this point, so a failed refresh is reported but
    // does not turn the result into false.
    try
    {
        rebuildSoundComponents();
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot refresh kit view", failure);
    }

    return true;
}

//==============================================================================
bool KitComponent::addCapturedSounds (const std::filesystem::path& soundFile,
                                      juce::String instrumentName,
                                      juce::String mapping,
                                      std::vector<CapturedControllerSound> controllerGroup,
                                      juce::String* failureText,
                                      juce::String sharedGroup)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (failureText != nullptr)
        failureText->clear();

    try
    {
        // Validates without requireEditableKit, which would fill in members of the live document.
        // This edit touches only the copy until the write succeeds.
        if (! kitdocument::validateKit (document))
            throw std::runtime_error ("This kit needs conversion before it can be edited");

        const auto name = instrumentName.trim();
        const auto mappingText = mapping.trim().toStdString();

        if (name.isEmpty())
            throw std::runtime_error ("The captured articulation needs an instrument name");

        if (! isExistingFile (soundFile))
            throw std::runtime_error ("The captured sound file does not exist");

        requireSoundProject (soundFile, "The captured file is not a sound project");

        // Everything below edits the copy. The document changes only at the final Swap, after the
        // file has been written.
        auto copy = kitediting::copyDocument (document);
        auto& allocator = copy->GetAllocator();
        auto& destination = captureDestination (*copy, name);
        auto& articulations = *kitdocument::articulationsOf (destination);

        // Paths written on Windows keep their drive and use "/" like every stored path.
        auto soundPath = kitediting::storedPathText (makeKitRelativePath (soundFile));
        std::replace (soundPath.begin(), soundPath.end(), '\\', '/');

        auto added = newArticulation (soundPath, mappingText, allocator);
        if (mappingText.empty())
            kitediting::setMappingGroup (added, sharedGroup.trim().toStdString(), allocator);

        // The key identifies the group the new sound joins, from its mapping or its shared group.
        // An empty key joins no group and skips the scan. lastMember ends on the group's last
        // existing member in list order.
        const auto key = kitdocument::mappingKeyOf (added);
        std::optional<rapidjson::SizeType> lastMember;
        auto anyRange = false;

        if (! key.empty())
        {
            for (rapidjson::SizeType i = 0; i < articulations.Size(); ++i)
            {
                if (kitdocument::mappingKeyOf (articulations[i]) != key)
                    continue;

                lastMember = i;
                anyRange = anyRange || articulations[i].HasMember ("ctrlRange");
            }
        }

        // A single sound joining a ranged group takes the upper half of the last range.
        if (controllerGroup.empty() && anyRange)
        {
            // lastMember is set whenever anyRange is true, because both change in the same loop.
            // For a range 0..127, middle is 63: the last member keeps 0..63 and the new sound
            // takes 63..127. A range of 60..63 differs by only 3 and throws.
            const auto range = kitdocument::effectiveControllerRange (destination, static_cast<int> (*lastMember));

            if (range.upper - range.lower < 4)
                throw std::runtime_error ("The destination controller range is too narrow. Widen it before adding another sound.");

            const auto middle = (range.lower + range.upper) / 2;
            kitdocument::setControllerRange (articulations[*lastMember], { range.lower, middle }, allocator);
            kitdocument::setControllerRange (added, { middle, range.upper }, allocator);
        }

        articulations.PushBack (added, allocator);

        if (! controllerGroup.empty())
        {
            // Without a key there is no way to find the group's members among the articulations.
            if (key.empty())
                throw std::runtime_error ("Controller capture ranges require an articulation mapping or shared group");

            // In controller order when every sound has a value, else in the order captured.
            auto entries = controllerGroup;
            const auto allValued = std::all_of (entries.begin(), entries.end(), [] (const auto& entry)
                                                { return entry.controllerValue.has_value(); });

            // stable_sort keeps the capture order among equal values. For example, captured values
            // 90, 10 and 50 become 10, 50, 90, and ranges[k] then belongs to entries[k].
            if (allValued)
                std::stable_sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
                                  { return *a.controllerValue < *b.controllerValue; });

            std::vector<std::optional<int>> values;
            for (const auto& entry : entries)
                values.push_back (entry.controllerValue);

            const auto ranges = kitdocument::controllerRangesForCapturedValues (values);

            // Keyed by normalised absolute paths, so one project written two ways counts once; a
            // repeat throws.
            std::map<std::filesystem::path, size_t> entryOfPath;
            for (size_t k = 0; k < entries.size(); ++k)
                if (! entryOfPath.emplace (kitediting::normalisedAbsolutePath (entries[k].soundFile), k).second)
                    throw std::runtime_error ("A captured sound occurs more than once in the controller group");

            // The current sound was just pushed into the group, so it must be one of the entries
            // to receive a range.
            if (entryOfPath.count (kitediting::normalisedAbsolutePath (soundFile)) == 0)
                throw std::runtime_error ("The current sound is missing from its captured controller group");

            std::vector<std::optional<rapidjson::SizeType>> articulationOfEntry (entries.size());
            std::vector<rapidjson::SizeType> positions;

            // Scans the group in list order, the new sound included. Every member must be one of
            // the captured entries, so sounds that were already in the group are refused rather
            // than given ranges.
            for (rapidjson::SizeType i = 0; i < articulations.Size(); ++i)
            {
                const auto& articulation = articulations[i];
                if (kitdocument::mappingKey (kitdocument::mappingOf (articulation), kitdocument::mappingGroupOf (articulation)) != key)
                    continue;

                // The stored path is resolved against the kit folder so that it compares with the
                // absolute captured paths.
                const auto entry = entryOfPath.find (kitediting::normalisedAbsolutePath (resolveStoredPath (articulation, "soundPath")));

                if (entry == entryOfPath.end())
                    throw std::runtime_error (mappingText.empty()
                                                  ? fmt::format ("Instrument '{}' already contains sounds in this shared group. Remove or regroup them before capturing this controller group.", name.toStdString())
                                                  : fmt::format ("Instrument '{}' already contains sounds mapped to '{}'. Remove or remap them before capturing this controller group.", name.toStdString(), mappingText));

                if (articulationOfEntry[entry->second].has_value())
                    throw std::runtime_error ("A captured sound is already present more than once in this mapping");

                articulationOfEntry[entry->second] = i;
                positions.push_back (i);
            }

            // Each slot of articulationOfEntry is set at most once, so fewer positions than
            // entries means an empty slot. After this check every slot is filled, which the
            // dereference below relies on.
            if (positions.size() < entries.size())
                throw std::runtime_error ("A previously captured controller sound is no longer in the destination instrument");

            // The group keeps the places it holds in the list and runs in entry order there.
            std::vector<rapidjson::Value> inEntryOrder;
            inEntryOrder.reserve (articulationOfEntry.size());
            // Deep copies are taken before any assignment, because writing members in place would
            // overwrite ones still to be read. Example: positions 2, 5 and 7 hold B, C and A, and
            // the entries are in the order A, B, C; position 2 then gets A, 5 gets B and 7 gets C.
            for (const auto& position : articulationOfEntry)
                inEntryOrder.emplace_back (articulations[*position], allocator);

            for (size_t k = 0; k < positions.size(); ++k)
            {
                auto& placed = articulations[positions[k]];
                // RapidJSON assignment moves the copy into place.
                placed = inEntryOrder[k];

                // A group of one keeps no "ctrlRange".
                if (positions.size() == 1)
                    placed.RemoveMember ("ctrlRange");
                else
                    kitdocument::setControllerRange (placed, ranges[k], allocator);
            }
        }

        // Without a kit file the built-in pictures would have no kit folder to go to.
        if (kitFile.empty())
            throw std::runtime_error ("Kit file is not set");

        instrumentimages::migrateToImagePaths (*copy, fileOf (kitFile));
        // The write comes before the swap, so a failed write leaves the document as it was. The
        // swap exchanges contents without copying them.
        saveKitDocument (kitFile, *copy);
        document.Swap (*copy);
    }
    catch (const std::exception& failure)
    {
        if (failureText != nullptr)
            *failureText = kalvor::studio::juceText (failure.what());

        return false;
    }

    try
    {
        rebuildSoundComponentsKeepingState();
    }
    catch (const std::exception&)
    {
        // The kit file holds the sound; only the pads could not show it yet.
    }

    return true;
}
