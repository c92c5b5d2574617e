// KitComponent: removing articulations and instruments (after the user confirmed in a box)
// and moving an instrument to another place of the pad grid.

#include "kiteditor/KitComponent.h"

#include "app/Utf8Paths.h"
#include "kit/InstrumentImages.h"
#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"
#include "kiteditor/KitFileWriter.h"
#include "kiteditor/detail/KitText.h"

#include <algorithm>
#include <stdexcept>


namespace
{
    // An articulation has one sound; an instrument may have many.
    constexpr auto soundStaysOnDisk = "\n\nThe sound file and audio will remain on disk.";
    // The plural form is used for instrument removals, and the singular one for a single
    // articulation.
    constexpr auto soundsStayOnDisk = "\n\nThe sound files and audio will remain on disk.";

    /** The confirmation of a removal: a warning box attached to the view, "Remove"
        answering 1 and "Cancel" 0. */
    juce::MessageBoxOptions removalBoxOptions (const juce::String& title, const juce::String& message, juce::Component& view)
    {
        // The associated component ties the box to this view.
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle (title)
            .withMessage (message)
            .withButton ("Remove")
            .withButton ("Cancel")
            .withAssociatedComponent (&view);
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
} // namespace

//==============================================================================
std::vector<std::string> KitComponent::picturePathsOf (const std::vector<const rapidjson::Value*>& instruments) const
{
    // Instruments that are null or have no non-empty imagePath contribute nothing. Each path is
    // built from the stored length rather than read up to a terminator.
    std::vector<std::string> paths;

    for (const auto* instrument : instruments)
        if (instrument != nullptr && kiteditor::detail::hasNonEmptyText (*instrument, "imagePath"))
            paths.emplace_back ((*instrument)["imagePath"].GetString(), (*instrument)["imagePath"].GetStringLength());

    return paths;
}

void KitComponent::removeUnusedDefaultPictures (const std::vector<std::string>& picturePaths) const
{
    // Only the current document counts as still using a picture, so callers run this after the
    // edited document is live.
    const std::string defaultFolder = "images/default/";
    const auto* instruments = document.IsObject() && document.HasMember ("instruments") && document["instruments"].IsArray() ? &document["instruments"] : nullptr;

    for (const auto& path : picturePaths)
    {
        // Only the exact name the studio gives a built-in picture: nothing else a kit file
        // names is ever deleted here.
        const auto key = path.size() > defaultFolder.size() + 4 && path.starts_with (defaultFolder) && path.ends_with (".png")
                             ? path.substr (defaultFolder.size(), path.size() - defaultFolder.size() - 4)
                             : std::string();

        // A key is taken only from paths of the form images/default/<name>.png with a non-empty
        // name; for example, images/default/drum.png gives drum. Anything else yields an empty key
        // and is skipped unless that key counts as built in.
        if (! instrumentimages::isBuiltInKey (juce::String::fromUTF8 (key.data(), static_cast<int> (key.size()))))
            continue;

        // A picture still named by any instrument of the current document is kept.
        const auto stillShown = instruments != nullptr && std::any_of (instruments->Begin(), instruments->End(), [&path] (const rapidjson::Value& instrument)
                                                                       { return kiteditor::detail::hasNonEmptyText (instrument, "imagePath") && path == instrument["imagePath"].GetString(); });

        if (! stillShown)
        {
            std::error_code ignored;
            // Errors are ignored, so a picture that is missing or cannot be removed leaves the
            // result unchanged.
            std::filesystem::remove (resolveKitPath (kalvor::studio::pathFromUtf8 (path)), ignored);
        }
    }
}

//==============================================================================
void KitComponent::confirmRemoveArticulation (int articulation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* instrument = selectedInstrument.has_value() ? instrumentAt (*selectedInstrument) : nullptr;
    const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;

    // Refused while another confirmation is open, or when the articulation is not in the selected
    // instrument.
    if (confirmationOpen || articulations == nullptr || articulation < 0 || articulation >= static_cast<int> (articulations->Size()))
        return;

    const auto sound = resolveStoredPath ((*articulations)[static_cast<rapidjson::SizeType> (articulation)], "soundPath");
    const auto message = "Remove " + quoted (readSoundDisplayName (sound)) + " from this instrument?" + soundStaysOnDisk;

    // Set before the box opens, so further requests are turned away until the answer arrives.
    confirmationOpen = true;
    pendingMessageBox = kalvor::studio::ScopedMessageBox::show (
        removalBoxOptions ("Remove articulation?", message, *this),
        [view = juce::Component::SafePointer<KitComponent> (this), expected = revision, instrumentIndex = *selectedInstrument, articulation] (int answer)
        {
            // The answer is dropped when the component is gone or the kit has changed since the
            // box opened, because the captured indices may no longer fit.
            if (view == nullptr || view->revision != expected)
                return;

            view->confirmationOpen = false;

            // Only "Remove", which answers 1, removes. The instrument and articulation captured
            // when the box opened are used, not the current selection.
            if (answer == 1)
                view->runAtEdge ("remove articulation answer", "Cannot remove articulation", [&]
                                 { view->removeArticulation (instrumentIndex, articulation); });
        });
}

void KitComponent::removeArticulation (size_t instrument, int articulation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A request that no longer fits the kit does nothing rather than erase past the end.
    const auto* unchanged = instrumentAt (instrument);
    const auto* unchangedArticulations = unchanged != nullptr ? kitdocument::articulationsOf (*unchanged) : nullptr;

    if (unchangedArticulations == nullptr || articulation < 0 || articulation >= static_cast<int> (unchangedArticulations->Size()))
        return;

    // The path is read before the edit, since the entry is gone afterwards.
    const auto released = resolveStoredPath ((*unchangedArticulations)[static_cast<rapidjson::SizeType> (articulation)], "soundPath");
    auto copy = kitediting::copyDocument (document);

    try
    {
        auto& edited = (*copy)["instruments"][static_cast<rapidjson::SizeType> (instrument)];
        auto& articulations = *kitdocument::articulationsOf (edited);
        articulations.Erase (articulations.Begin() + articulation);
        // The unchanged instrument is passed so the group bookkeeping can see the list as it was
        // before the erase.
        kitediting::closeMappingGroupGap (edited, *unchanged, static_cast<unsigned> (articulation), copy->GetAllocator());

        saveKitDocument (kitFile, *copy);
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot remove articulation", failure);
        return;
    }

    // The live document changes only after the write succeeded.
    document.Swap (*copy);

    // The selection keeps pointing at the same sound. With sound 1 removed, a selection of 3
    // becomes 2, a selection of 1 becomes none, and a selection of 0 stays.
    if (selectedInstrument == instrument)
    {
        if (selectedArticulation == articulation)
            selectedArticulation = -1;
        else if (selectedArticulation > articulation)
            --selectedArticulation;
    }

    rebuildSoundComponentsKeepingState();

    // The released sound is reported only after a successful removal, and only if a path was
    // stored.
    if (! released.empty() && onSoundReleased)
        onSoundReleased (released);
}

//==============================================================================
bool KitComponent::confirmRemoveSelectedSounds()
{
    // Returns true when a box is already open or has just been opened, and false when no pad is
    // marked.
    JUCE_ASSERT_MESSAGE_THREAD

    if (confirmationOpen)
        return true;

    std::vector<size_t> marked;
    juce::String lastName;

    for (const auto& pad : pads)
    {
        if (pad->isMultiSelected())
        {
            marked.push_back (static_cast<size_t> (pad->getIndex()));
            // Only used when exactly one instrument is marked.
            lastName = pad->getInstrumentName();
        }
    }

    if (marked.empty())
        return false;

    const auto one = marked.size() == 1;
    const auto title = one ? juce::String ("Remove instrument from kit?") : juce::String ("Remove instruments from kit?");
    const auto message = (one ? "Remove " + quoted (lastName) + " from this kit?"
                              : "Remove the " + juce::String (marked.size()) + " selected instruments from this kit?")
                         + soundsStayOnDisk;

    confirmationOpen = true;
    pendingMessageBox = kalvor::studio::ScopedMessageBox::show (
        removalBoxOptions (title, message, *this),
        [view = juce::Component::SafePointer<KitComponent> (this), expected = revision, marked] (int answer)
        {
            if (view == nullptr || view->revision != expected)
                return;

            view->confirmationOpen = false;

            if (answer == 1)
                view->runAtEdge ("remove instrument answer", "Cannot remove instrument", [&]
                                 { view->removeInstruments (marked); });
        });

    return true;
}

void KitComponent::removeInstruments (std::vector<size_t> instruments)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instruments.empty())
        return;

    const auto* title = instruments.size() == 1 ? "Cannot remove instrument" : "Cannot remove instruments";

    try
    {
        requireEditableKit();

        // Sorted and deduplicated so the largest index can be checked and erasing can run from the
        // back.
        std::sort (instruments.begin(), instruments.end());
        instruments.erase (std::unique (instruments.begin(), instruments.end()), instruments.end());

        auto& list = document["instruments"];
        // After sorting, back() is the largest index, so this single check covers all of them.
        if (instruments.back() >= list.Size())
            throw std::runtime_error ("Sound index is out of range");

        std::vector<std::filesystem::path> released;
        std::vector<const rapidjson::Value*> removed;
        for (const auto index : instruments)
        {
            // These pointers into the live list are read by picturePathsOf below, which must run
            // before the erase invalidates them.
            removed.push_back (&list[static_cast<rapidjson::SizeType> (index)]);

            if (const auto* articulations = kitdocument::articulationsOf (list[static_cast<rapidjson::SizeType> (index)]))
                for (const auto& articulation : articulations->GetArray())
                    if (kiteditor::detail::hasNonEmptyText (articulation, "soundPath"))
                        released.push_back (resolveStoredPath (articulation, "soundPath"));
        }

        const auto pictures = picturePathsOf (removed);

        // A deep copy of the whole list, used to put every instrument back if the write fails.
        rapidjson::Value kept (list, document.GetAllocator());

        // Erasing from the highest index down keeps the lower indices still to erase valid.
        for (auto index = instruments.rbegin(); index != instruments.rend(); ++index)
            list.Erase (list.Begin() + static_cast<rapidjson::SizeType> (*index));

        // A failed write puts every instrument back; nothing else has changed yet, and the
        // sounds of instruments that stay are not released.
        try
        {
            // Unlike the articulation edits, this edits the live document and writes it directly,
            // so the catch below must restore it.
            saveKit();
            rememberPanelState();

            // Dropped from the highest index down, for the same reason as the erase.
            for (auto index = instruments.rbegin(); index != instruments.rend(); ++index)
                if (*index < panelStates.size())
                    panelStates.erase (panelStates.begin() + static_cast<std::ptrdiff_t> (*index));
        }
        catch (...)
        {
            // Restores the list exactly as it was before the erase, then lets the outer catch
            // report the failure.
            document["instruments"] = kept;
            throw;
        }

        panelStateInstrument.reset();
        removeUnusedDefaultPictures (pictures);

        // Counts removed indices below the given one. With 1 and 3 removed, instrument 4 becomes 4
        // - 2 = 2.
        const auto removedBelow = [&instruments] (size_t index)
        { return static_cast<size_t> (std::lower_bound (instruments.begin(), instruments.end(), index) - instruments.begin()); };
        const auto wasRemoved = [&instruments] (size_t index)
        { return std::binary_search (instruments.begin(), instruments.end(), index); };

        std::vector<size_t> stillMarked;
        // Marks on pads that survive are kept, renumbered to their indices after the removal.
        for (const auto& pad : pads)
            if (const auto index = static_cast<size_t> (pad->getIndex()); pad->isMultiSelected() && ! wasRemoved (index))
                stillMarked.push_back (index - removedBelow (index));

        if (selectedInstrument.has_value())
        {
            if (wasRemoved (*selectedInstrument))
            {
                selectedInstrument.reset();
                selectedArticulation = -1;
            }
            else
            {
                selectedInstrument = *selectedInstrument - removedBelow (*selectedInstrument);
            }
        }

        unmarkAllPads();
        rebuildSoundComponents();
        markPads (stillMarked);

        // Sounds are reported only once the removal is written, and only for the removed
        // instruments.
        if (onSoundReleased)
            for (const auto& sound : released)
                onSoundReleased (sound);
    }
    catch (const std::exception& failure)
    {
        reportFailure (title, failure);
    }
}

void KitComponent::moveInstrument (size_t instrument, size_t dropPad)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        requireEditableKit();

        if (pads.empty())
            return;

        auto& list = document["instruments"];
        if (instrument >= list.Size())
            throw std::runtime_error ("Sound index is out of range");

        // A drop past the last pad counts as the last pad, and the instrument index comes from
        // that pad.
        const auto to = static_cast<size_t> (pads[std::min (dropPad, pads.size() - 1)]->getIndex());

        // Dropping a pad on its own cell changes nothing in the document.
        if (to == instrument)
        {
            // The dragged pad returns to its cell.
            resized();
            return;
        }

        auto& allocator = document.GetAllocator();
        rapidjson::Value reordered (rapidjson::kArrayType);

        // The moved instrument ends at index to. With five instruments, moving 1 to 3 gives
        // 0,2,3,1,4, and moving 3 to 1 gives 0,3,1,2,4.
        for (rapidjson::SizeType k = 0; k < list.Size(); ++k)
        {
            if (k == instrument)
                continue;

            if (k == to && to < instrument)
                reordered.PushBack (rapidjson::Value (list[static_cast<rapidjson::SizeType> (instrument)], allocator), allocator);

            reordered.PushBack (rapidjson::Value (list[k], allocator), allocator);

            if (k == to && to > instrument)
                reordered.PushBack (rapidjson::Value (list[static_cast<rapidjson::SizeType> (instrument)], allocator), allocator);
        }

        // After the swap, reordered holds the old list, which serves as the rollback below.
        list.Swap (reordered);

        try
        {
            saveKit();
            rememberPanelState();

            // The panel's view states are moved the same way, so each stays with its instrument.
            if (instrument < panelStates.size() && to < panelStates.size())
            {
                auto moved = std::move (panelStates[instrument]);
                panelStates.erase (panelStates.begin() + static_cast<std::ptrdiff_t> (instrument));
                panelStates.insert (panelStates.begin() + static_cast<std::ptrdiff_t> (to), std::move (moved));
            }
        }
        catch (...)
        {
            // Swapping back restores the old order in the live document before the failure is
            // reported.
            document["instruments"].Swap (reordered);
            throw;
        }

        panelStateInstrument.reset();

        std::vector<size_t> marked;
        for (const auto& pad : pads)
            if (pad->isMultiSelected())
                marked.push_back (static_cast<size_t> (indexAfterMove (instrument, to, pad->getIndex())));

        if (selectedInstrument.has_value())
            selectedInstrument = static_cast<size_t> (indexAfterMove (instrument, to, *selectedInstrument));

        unmarkAllPads();
        rebuildSoundComponents();
        markPads (marked);
    }
    catch (const std::exception& failure)
    {
        // Even on failure, the dragged pad is laid out back in a grid cell.
        resized();
        reportFailure ("Cannot move instrument", failure);
    }
}
