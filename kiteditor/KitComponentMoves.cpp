// KitComponent: moving articulations within their instrument's list, as single sounds or
// whole shared groups, and to another instrument.
//
// Like the group edits, each move changes a copy of the document and swaps it in only once
// it was written.

#include "kiteditor/KitComponent.h"

#include "kit/ControllerRanges.h"
#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"
#include "kiteditor/KitFileWriter.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

//==============================================================================
bool KitComponent::reorderArticulations (std::uint64_t instrument, int articulation, int position, std::uint64_t expectedRevision)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);
    // articulationCount is read before the null check below; a null instrument still ends in the
    // guard, because unchanged == nullptr is tested there.
    const auto count = static_cast<int> (kitediting::articulationCount (unchanged));

    // The request is refused when the document changed since the caller read it or an index is out
    // of range. Position may equal count, which means after the last sound.
    if (expectedRevision != revision || articulation < 0 || position < 0 || unchanged == nullptr || articulation >= count || position > count)
        return false;

    // Position is an insertion point counted in the list before the sound is taken out. Moving
    // sound 1 to position 4 of five gives target 3, since removing index 1 shifts the later sounds
    // down. Position equal to articulation or articulation + 1 leaves the sound where it is, so
    // nothing is done.
    const auto target = position <= articulation ? position : position - 1;
    if (target == articulation)
        return false;

    // All edits go to this copy; the live document stays untouched unless the commit below
    // succeeds.
    auto copy = kitediting::copyDocument (document);
    auto& edited = kitediting::instrumentIn (*copy, instrument);

    // The ranges belong to the places in a group, not to the sounds that move between them.
    const auto ranges = kitediting::collectGroupRanges (edited);
    kitediting::moveElement (*kitdocument::articulationsOf (edited), static_cast<rapidjson::SizeType> (articulation), static_cast<rapidjson::SizeType> (target));
    // The copied values are created with the copy's allocator, so they live as long as the copy
    // that is swapped in.
    kitediting::applyGroupRanges (edited, ranges, copy->GetAllocator());

    // On failure the live document and selection stay as they were. The sound's new index is
    // passed along, where the group move passes -1.
    if (! commitArticulationEdit (*copy, "Cannot reorder articulations", instrument, target))
        return false;
    // Focus moves only after a successful commit.
    focusPanelIfShowing (instrument);
    return true;
}

bool KitComponent::reorderSharedMapping (std::uint64_t instrument, int articulation, int position, std::uint64_t expectedRevision)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);
    const auto count = static_cast<int> (kitediting::articulationCount (unchanged));

    if (expectedRevision != revision || articulation < 0 || position < 0 || unchanged == nullptr || articulation >= count || position > count)
        return false;

    // Fewer than two members means the sound does not share its mapping, so there is no group
    // block to move.
    const auto group = kitdocument::articulationsSharingMapping (*unchanged, articulation);
    if (group.size() < 2)
        return false;

    // Each block is a list of original indices and is identified below by its first index,
    // block.front().
    auto blocks = kitediting::articulationBlocks (*unchanged);
    // Finds the block whose first index equals the given index and returns its place in blocks, or
    // nullopt when no block starts there.
    const auto blockStartingAt = [&blocks] (unsigned index)
    {
        const auto found = std::find_if (blocks.begin(), blocks.end(), [index] (const auto& block)
                                         { return block.front() == index; });
        return found != blocks.end() ? std::optional<size_t> (static_cast<size_t> (found - blocks.begin())) : std::nullopt;
    };

    // A position inside a group's block (not its first index) is no place for a block.
    const auto fromBlock = blockStartingAt (group.front());
    // Position equal to count stands for after the last block, so it maps to blocks.size(), one
    // past the final block.
    const auto toBlock = position == count ? std::optional<size_t> (blocks.size()) : blockStartingAt (static_cast<unsigned> (position));

    // A target of the block itself or of the block after it leaves the order unchanged, so both
    // are refused, as are starts that match no block.
    if (! fromBlock || ! toBlock || *toBlock == *fromBlock || *toBlock == *fromBlock + 1)
        return false;

    auto moving = std::move (blocks[*fromBlock]);
    blocks.erase (blocks.begin() + static_cast<std::ptrdiff_t> (*fromBlock));
    // After the erase, targets past the old place shift down by one. With blocks A,B,C,D, moving A
    // (0) before D (3) erases to B,C,D and inserts at 2, giving B,C,A,D. Moving D (3) before B (1)
    // inserts at 1, giving A,D,B,C.
    const auto destination = *toBlock - (*fromBlock < *toBlock ? 1 : 0);
    blocks.insert (blocks.begin() + static_cast<std::ptrdiff_t> (destination), std::move (moving));

    auto copy = kitediting::copyDocument (document);
    auto& allocator = copy->GetAllocator();
    const auto& unchangedArticulations = *kitdocument::articulationsOf (*unchanged);
    rapidjson::Value reordered (rapidjson::kArrayType);
    // Records where the moved block's first sound lands in the rebuilt list, so the group can be
    // selected there afterwards.
    int newStart = 0;

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (b == destination)
            newStart = static_cast<int> (reordered.Size());

        // The indices refer to the unchanged list, so values are copied from it into the copy's
        // allocator rather than read from the copy being rebuilt.
        for (const auto index : blocks[b])
            reordered.PushBack (rapidjson::Value (unchangedArticulations[index], allocator), allocator);
    }

    (*kitdocument::articulationsOf (kitediting::instrumentIn (*copy, instrument))) = reordered;

    // -1 is passed because a whole group, not one sound, is selected below.
    if (! commitArticulationEdit (*copy, "Cannot reorder shared mapping", instrument, -1))
        return false;

    // The panel selects the group only when it is showing this instrument.
    if (selectedInstrument == instrument)
        articulationPanel.selectGroup (newStart);

    focusPanelIfShowing (instrument);
    return true;
}

//==============================================================================
bool KitComponent::moveArticulationToInstrument (std::uint64_t source, int articulation, std::uint64_t destination, std::uint64_t expectedRevision, bool wholeGroup)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchangedSource = instrumentAt (source);

    // Refused when the document changed since the caller read it, when source and destination are
    // the same, when either instrument is missing, or when the articulation is past the source's
    // list.
    if (expectedRevision != revision || articulation < 0 || source == destination || unchangedSource == nullptr || instrumentAt (destination) == nullptr
        || articulation >= static_cast<int> (kitediting::articulationCount (unchangedSource)))
        return false;

    // For a single sound only its own index moves; a whole group moves every sound that shares its
    // mapping.
    const auto moved = wholeGroup ? kitdocument::articulationsSharingMapping (*unchangedSource, articulation)
                                  : std::vector<unsigned> { static_cast<unsigned> (articulation) };

    // A whole-group move of a sound without partners is refused.
    if (wholeGroup && moved.size() < 2)
        return false;

    auto copy = kitediting::copyDocument (document);
    auto& allocator = copy->GetAllocator();
    // The destination's size before anything is appended, which is the index the first moved sound
    // gets there.
    rapidjson::SizeType firstMoved = 0;
    auto sourceRemoved = false;
    // Taken from the source before the edit, so its picture can still be cleaned up if the move
    // empties and removes the source.
    const auto sourcePictures = picturePathsOf ({ unchangedSource });

    // Any exception here, whether a narrow range, a mapping clash or a failed write, drops the
    // copy and leaves the live document as it was.
    try
    {
        auto& sourceInstrument = kitediting::instrumentIn (*copy, source);
        auto& destinationInstrument = kitediting::instrumentIn (*copy, destination);
        auto& sourceArticulations = *kitdocument::articulationsOf (sourceInstrument);
        auto& destinationArticulations = *kitdocument::articulationsOf (destinationInstrument);
        firstMoved = destinationArticulations.Size();

        if (! wholeGroup)
        {
            // The destination's ranges are normalised first, so the range read for the split below
            // reflects that instrument's current layout.
            kitdocument::normaliseControllerRanges (destinationInstrument, allocator);

            // The sound drops its own range and group, because its place is decided by the
            // destination's sounds alone.
            rapidjson::Value single (sourceArticulations[static_cast<rapidjson::SizeType> (articulation)], allocator);
            single.RemoveMember ("ctrlRange");
            single.RemoveMember ("mappingGroup");

            // The sound joins the destination's last sound of the same mapping, taking the
            // upper half of its range.
            if (const auto mapping = kitediting::mappingText (single); ! mapping.empty())
            {
                // Scans backwards from the destination's last sound, so the latest sound with the
                // same mapping is the one split.
                for (auto last = static_cast<int> (firstMoved); --last >= 0;)
                {
                    if (kitediting::mappingText (destinationArticulations[static_cast<rapidjson::SizeType> (last)]) != mapping)
                        continue;

                    const auto range = kitdocument::effectiveControllerRange (destinationInstrument, last);
                    // A width below 2 leaves no room for two ranges, so the whole move aborts
                    // through the catch below.
                    if (range.upper - range.lower < 2)
                        throw std::runtime_error ("The destination controller range is too narrow. Widen it before adding another sound.");

                    // Integer midpoint. A range of 0 to 127 gives 63, leaving 0 to 63 on the
                    // existing sound and 63 to 127 on the moved one; the two ranges share the
                    // middle value.
                    const auto middle = (range.lower + range.upper) / 2;
                    kitdocument::setControllerRange (destinationArticulations[static_cast<rapidjson::SizeType> (last)], { range.lower, middle }, allocator);
                    kitdocument::setControllerRange (single, { middle, range.upper }, allocator);
                    break;
                }
            }

            destinationArticulations.PushBack (single, allocator);
            // The sound was deep-copied into single above, so erasing the source entry does not
            // affect what was appended.
            sourceArticulations.Erase (sourceArticulations.Begin() + articulation);
            // The unchanged source is passed so the group bookkeeping can compare against the list
            // as it was before this erase.
            kitediting::closeMappingGroupGap (sourceInstrument, *unchangedSource, static_cast<unsigned> (articulation), allocator);
        }
        else
        {
            const auto& first = sourceArticulations[moved.front()];
            const auto mapping = kitediting::mappingText (first);
            const auto group = kitdocument::mappingGroupOf (first);
            // The name stays the group's own unless an unmapped clash forces a new one; a mapped
            // clash throws instead.
            auto name = group;

            // A mapped group must not merge into the destination's sounds of that mapping
            // (their ranges would clash); an unmapped one just takes another name.
            for (const auto& existing : destinationArticulations.GetArray())
            {
                // The loop breaks only in the unmapped case, so a mapped group is checked against
                // every destination sound.
                if (! mapping.empty() && kitediting::mappingText (existing) == mapping)
                    throw std::runtime_error (fmt::format ("The destination instrument already contains mapping '{}'. Move individual sounds to combine their controller ranges.", mapping));

                if (mapping.empty() && kitdocument::mappingGroupOf (existing) == group)
                {
                    name = kitediting::newGroupName();
                    break;
                }
            }

            // Members are appended in the order of moved, and each is renamed only if a new name
            // was chosen.
            for (const auto index : moved)
            {
                rapidjson::Value member (sourceArticulations[index], allocator);

                if (name != group)
                    kitediting::setMappingGroup (member, name, allocator);

                destinationArticulations.PushBack (member, allocator);
            }

            // Erasing from the last listed index back means that, with indices listed lowest
            // first, each erase leaves the ones still to erase unshifted.
            for (auto index = moved.rbegin(); index != moved.rend(); ++index)
                sourceArticulations.Erase (sourceArticulations.Begin() + *index);
        }

        // An emptied source is dropped from the copy, which shifts every later instrument down by
        // one.
        if (sourceArticulations.Empty())
        {
            auto& instruments = (*copy)["instruments"];
            instruments.Erase (instruments.Begin() + static_cast<rapidjson::SizeType> (source));
            sourceRemoved = true;
        }

        // The write happens before anything outside the copy changes; if it throws, the catch
        // below leaves every member untouched.
        saveKitDocument (kitFile, *copy);
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot move articulation", failure);
        return false;
    }

    // Removing the source shifts a later destination down. Source 2 with destination 5 lands at 4;
    // source 5 with destination 2 stays at 2.
    const auto landed = sourceRemoved && destination > source ? destination - 1 : destination;

    // The panel's remembered states follow the instruments, and a moved group that was
    // expanded stays expanded where it lands.
    rememberPanelState();

    // Here panelStates still uses the old indices, because the source entry is erased only further
    // down.
    if (wholeGroup && source < panelStates.size() && destination < panelStates.size())
    {
        const auto oldKey = juce::String (kitdocument::mappingKeyOf ((*kitdocument::articulationsOf (*unchangedSource))[moved.front()]));
        // The key is read from the copy at the landed index and the first moved position, since
        // the document has not yet been swapped.
        const auto newKey = juce::String (kitdocument::mappingKeyOf ((*kitdocument::articulationsOf (kitediting::instrumentIn (*copy, landed)))[firstMoved]));
        // Indexed by destination because the source entry is still present; after the erase below,
        // this entry sits at the landed index.
        auto& landedGroups = panelStates[destination].expandedGroups;

        if (panelStates[source].expandedGroups.contains (oldKey) && ! landedGroups.contains (newKey))
            landedGroups.add (newKey);
    }

    if (sourceRemoved && source < panelStates.size())
        panelStates.erase (panelStates.begin() + static_cast<std::ptrdiff_t> (source));

    // Cleared so that a later rememberPanelState does not write the panel's view into an
    // instrument slot that has shifted.
    panelStateInstrument.reset();

    // The swap comes only after every read of the copy above.
    document.Swap (*copy);
    // The removed source, if any, is named so that preview states can be carried over the shifted
    // instruments.
    const auto states = padPreviewStates (sourceRemoved ? std::optional<size_t> (source) : std::nullopt);

    // An instrument that lost its last sound goes as a removed instrument goes.
    if (sourceRemoved)
        removeUnusedDefaultPictures (sourcePictures);

    selectedInstrument = static_cast<size_t> (landed);
    // A single sound is selected at its new index; a group has no single selection and is selected
    // as a group after the rebuild.
    selectedArticulation = wholeGroup ? -1 : static_cast<int> (firstMoved);
    unmarkAllPads();

    rebuildSoundComponents();
    restorePadPreviewStates (states);

    // This must follow the rebuild, which refills the panel.
    if (wholeGroup)
        articulationPanel.selectGroup (static_cast<int> (firstMoved));

    markPads ({ static_cast<size_t> (landed) });
    scrollPadIntoView (static_cast<int> (landed));

    if (articulationPanel.isShowing())
        articulationPanel.grabKeyboardFocus();

    return true;
}

//==============================================================================
void KitComponent::unmarkAllPads()
{
    // Clears the multi-selection mark on every pad.
    for (const auto& pad : pads)
        pad->setMultiSelected (false);
}

void KitComponent::markPads (const std::vector<size_t>& instruments)
{
    // A pad is marked when its instrument index appears in the list; listed indices with no pad
    // match nothing.
    for (const auto& pad : pads)
        if (std::find (instruments.begin(), instruments.end(), static_cast<size_t> (pad->getIndex())) != instruments.end())
            pad->setMultiSelected (true);
}

void KitComponent::scrollPadIntoView (int position)
{
    const auto cell = padBounds (position);
    const auto visible = padViewport.getViewArea();

    // Scrolls only vertically and only as far as needed: a cell above the view is aligned to its
    // top, and one below the view to its bottom. The x position is always reset to 0.
    if (cell.getY() < visible.getY())
        padViewport.setViewPosition (0, cell.getY());
    else if (cell.getBottom() > visible.getBottom())
        padViewport.setViewPosition (0, cell.getBottom() - visible.getHeight());
}
