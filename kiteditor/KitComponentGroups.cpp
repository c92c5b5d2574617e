// KitComponent: an articulation leaving its shared mapping group or joining another
// articulation's mapping, and the refreshes the articulation edits share.
//
// Each edit changes a copy of the document and swaps it in only once the copy was validated
// and written, so a failure leaves the kit, the selection and the views as they were.

#include "kiteditor/KitComponent.h"

#include "kit/ControllerRanges.h"
#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"
#include "kiteditor/KitFileWriter.h"

#include <algorithm>
#include <stdexcept>

namespace
{

    // The result is dereferenced, so the instrument must have an articulations array.
    rapidjson::Value& articulationsIn (rapidjson::Value& instrument)
    {
        return *kitdocument::articulationsOf (instrument);
    }

    void setMapping (rapidjson::Value& articulation, const std::string& mapping, kitediting::Allocator& allocator)
    {
        kitdocument::setText (articulation, "mapping", mapping, allocator);
    }
} // namespace

//==============================================================================
bool KitComponent::ungroupArticulation (std::uint64_t instrument, int articulation, std::uint64_t expectedRevision, int position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);
    const auto count = static_cast<int> (kitediting::articulationCount (unchanged));

    // A position equal to count means the end of the list. Only an articulation that shares its
    // mapping can leave its group.
    if (expectedRevision != revision || articulation < 0 || unchanged == nullptr || articulation >= count
        || position < 0 || position > count || kitdocument::articulationsSharingMapping (*unchanged, articulation).size() < 2)
        return false;

    // Places are counted in the panel's display order, not in file order.
    const auto order = kitediting::displayOrder (*unchanged);
    const auto placeOf = [&order] (int index)
    { return static_cast<rapidjson::SizeType> (std::find (order.begin(), order.end(), static_cast<unsigned> (index)) - order.begin()); };

    const auto from = placeOf (articulation);
    // Removing the articulation from `from` shifts later places down by one. With from 1 and a
    // target place of 4, the articulation ends at place 3.
    auto to = position == count ? static_cast<rapidjson::SizeType> (count) : placeOf (position);
    if (from < to)
        --to;

    auto copy = kitediting::copyDocument (document);
    auto& allocator = copy->GetAllocator();
    auto& edited = kitediting::instrumentIn (*copy, instrument);
    auto& articulations = articulationsIn (edited);

    // The articulation that leaves loses its mapping, controller range and group name, so it
    // stands alone.
    auto& leaving = articulations[static_cast<rapidjson::SizeType> (articulation)];
    setMapping (leaving, {}, allocator);
    leaving.RemoveMember ("ctrlRange");
    leaving.RemoveMember ("mappingGroup");

    kitediting::closeMappingGroupGap (edited, *unchanged, static_cast<unsigned> (articulation), allocator);

    // Groups become contiguous in the file, as the panel lists them.
    rapidjson::Value ordered (rapidjson::kArrayType);
    // Under rapidjson, PushBack moves each value out of the old array. The old array is then
    // replaced wholesale by the reordered one.
    for (const auto index : order)
        ordered.PushBack (articulations[index], allocator);

    articulations = ordered;
    kitediting::moveElement (articulations, from, to);

    // The articulation that left is selected at the place where it landed.
    if (! commitArticulationEdit (*copy, "Cannot ungroup articulation", instrument, static_cast<int> (to)))
        return false;
    focusPanelIfShowing (instrument);
    return true;
}

bool KitComponent::shareArticulationMapping (std::uint64_t instrument, int dragged, int target, std::uint64_t expectedRevision)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);
    const auto count = static_cast<int> (kitediting::articulationCount (unchanged));

    // An articulation cannot join itself, and both indices must exist.
    if (expectedRevision != revision || dragged < 0 || target < 0 || dragged == target || unchanged == nullptr || dragged >= count || target >= count)
        return false;

    const auto& unchangedArticulations = *kitdocument::articulationsOf (*unchanged);
    const auto& targetArticulation = unchangedArticulations[static_cast<rapidjson::SizeType> (target)];
    const auto& draggedArticulation = unchangedArticulations[static_cast<rapidjson::SizeType> (dragged)];

    const auto targetKey = kitdocument::mappingKeyOf (targetArticulation);
    // If both already share the same non-empty key, there is nothing to join.
    if (! targetKey.empty() && targetKey == kitdocument::mappingKeyOf (draggedArticulation))
        return false;

    const auto targetMapping = kitediting::mappingText (targetArticulation);
    const auto sourceMapping = kitediting::mappingText (draggedArticulation);
    const auto targetGroup = kitdocument::mappingGroupOf (targetArticulation);

    // An unmapped, ungrouped target takes the dragged sound's mapping.
    const auto sourceMode = targetMapping.empty() && targetGroup.empty() && ! sourceMapping.empty();
    const auto shared = sourceMode ? sourceMapping : targetMapping;
    // A group name is needed only when the shared mapping is empty. The target's group name is
    // reused, or a new name is made.
    const auto groupName = ! shared.empty() ? std::string() : (targetGroup.empty() ? kitediting::newGroupName() : targetGroup);

    // Erasing the dragged articulation shifts later entries down by one. Dragging 1 onto 4 gives
    // targetAfter 3 and insertAt 4, while dragging 5 onto 2 gives targetAfter 2 and insertAt 3.
    const auto shift = static_cast<rapidjson::SizeType> (dragged < target ? 1 : 0);
    const auto targetAfter = static_cast<rapidjson::SizeType> (target) - shift;
    const auto insertAt = targetAfter + 1;

    auto copy = kitediting::copyDocument (document);

    try
    {
        auto& allocator = copy->GetAllocator();
        auto& edited = kitediting::instrumentIn (*copy, instrument);
        auto& articulations = articulationsIn (edited);

        kitdocument::normaliseControllerRanges (edited, allocator);

        // The target's range is read while the indices are still the original ones.
        const auto range = kitdocument::effectiveControllerRange (edited, target);
        // A range at least 2 wide splits into two halves that are both non-empty: for example,
        // 40..42 splits at 41.
        if (range.upper - range.lower < 2)
            throw std::runtime_error ("This controller range is too narrow. Widen it before adding another sound.");

        // The dragged value is deep-copied with the document's allocator before its slot is
        // erased.
        rapidjson::Value moved (articulations[static_cast<rapidjson::SizeType> (dragged)], allocator);
        articulations.Erase (articulations.Begin() + dragged);

        kitediting::closeMappingGroupGap (edited, *unchanged, static_cast<unsigned> (dragged), allocator);

        auto& joined = articulations[targetAfter];
        setMapping (moved, shared, allocator);
        setMapping (joined, shared, allocator);
        kitediting::setMappingGroup (joined, groupName, allocator);
        kitediting::setMappingGroup (moved, groupName, allocator);

        if (! sourceMode)
        {
            // The target keeps the lower half and the moved sound takes the upper half. For
            // example, 0..100 becomes 0..50 and 50..100.
            const auto middle = (range.lower + range.upper) / 2;
            kitdocument::setControllerRange (joined, { range.lower, middle }, allocator);
            kitdocument::setControllerRange (moved, { middle, range.upper }, allocator);
        }

        // The moved sound is appended and then moved to the place right after the target.
        articulations.PushBack (moved, allocator);
        kitediting::moveElement (articulations, articulations.Size() - 1, insertAt);

        // The dragged sound's old group, with the target now in it, is split evenly.
        if (sourceMode)
            kitdocument::normaliseControllerRanges (edited, allocator);

        saveKitDocument (kitFile, *copy);
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot share articulation mapping", failure);
        return false;
    }

    // The revision is not incremented here because the rebuild below does it.
    document.Swap (*copy);

    if (selectedInstrument == instrument)
        selectedArticulation = static_cast<int> (insertAt);

    rebuildSoundComponentsKeepingState();
    return true;
}

//==============================================================================
bool KitComponent::commitArticulationEdit (rapidjson::Document& copy, const char* failureTitle, std::uint64_t instrument, int articulationToSelect)
{
    try
    {
        saveKitDocument (kitFile, copy);
    }
    catch (const std::exception& failure)
    {
        reportFailure (failureTitle, failure);
        return false;
    }

    // As with the other group edits, the revision is bumped by the rebuild, not here.
    document.Swap (copy);

    if (selectedInstrument == instrument)
        selectedArticulation = articulationToSelect;

    rebuildSoundComponentsKeepingState();
    return true;
}

// Skipping a pad shifts the states of later pads down by one. That lines them up with the pads
// after that one is removed.
std::vector<KitComponent::PadPreviewState> KitComponent::padPreviewStates (std::optional<size_t> skippedPad) const
{
    std::vector<PadPreviewState> states;

    for (size_t i = 0; i < pads.size(); ++i)
        if (i != skippedPad)
            states.emplace_back (pads[i]->getTrackNames(), pads[i]->getPreviewChannel());

    return states;
}

void KitComponent::restorePadPreviewStates (const std::vector<PadPreviewState>& states)
{
    // States pair with pads by position. Surplus entries on either side are ignored.
    for (size_t i = 0; i < pads.size() && i < states.size(); ++i)
    {
        pads[i]->setTrackNames (states[i].first);
        pads[i]->setPreviewChannel (states[i].second);
    }

    syncPanelTrackNames();
}

void KitComponent::rebuildSoundComponentsKeepingState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // New pads read their sound projects afresh; what the user chose to preview stays.
    const auto states = padPreviewStates();
    rebuildSoundComponents();
    restorePadPreviewStates (states);
}

void KitComponent::refreshArticulationRanges (std::uint64_t instrument)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* shown = selectedInstrument == instrument ? instrumentAt (instrument) : nullptr;
    const auto* articulations = shown != nullptr ? kitdocument::articulationsOf (*shown) : nullptr;

    if (articulations == nullptr || ! articulationPanel.hasInstrument())
        return;

    const auto entries = static_cast<int> (articulationPanel.getEntries().size());

    // The loop stops at whichever is shorter, the document's articulations or the panel's entries.
    for (int j = 0; j < static_cast<int> (articulations->Size()) && j < entries; ++j)
    {
        const auto group = kitdocument::articulationsSharingMapping (*shown, j);

        if (group.size() < 2)
            continue;

        // The ranges come in the same order as the group's members, so the member's place in the
        // group picks its range.
        const auto ranges = kitdocument::controllerRangesForGroup (*articulations, group);
        const auto place = static_cast<size_t> (std::find (group.begin(), group.end(), static_cast<unsigned> (j)) - group.begin());
        articulationPanel.setArticulationRange (j, ranges[place].lower, ranges[place].upper);
    }
}

void KitComponent::focusPanelIfShowing (std::uint64_t instrument)
{
    if (selectedInstrument == instrument && articulationPanel.isShowing())
        articulationPanel.grabKeyboardFocus();
}
