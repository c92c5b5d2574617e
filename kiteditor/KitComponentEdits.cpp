// KitComponent: edits the articulation panel asks for: an articulation's mapping, the
// instrument's name, linking controller ranges and moving a controller-range edge.

#include "kiteditor/KitComponent.h"

#include "app/Utf8Text.h"
#include "kit/ControllerRanges.h"
#include "kit/InstrumentIdentities.h"
#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"
#include "kiteditor/KitFileWriter.h"
#include "kiteditor/detail/KitText.h"

//==============================================================================
void KitComponent::updateArticulationMapping (int articulation, juce::String mapping)
{
    // Each step reads and writes the document and the panel, so this runs only on the message
    // thread.
    JUCE_ASSERT_MESSAGE_THREAD

    if (! selectedInstrument.has_value() || articulation < 0)
        return;

    // The instrument index is taken once here. The deferred refill below compares it with the
    // selection at that later time.
    const auto instrument = *selectedInstrument;
    const auto* unchanged = instrumentAt (instrument);
    // A missing instrument yields an empty group, and the edit then ends with nothing changed.
    const auto group = unchanged != nullptr ? kitdocument::articulationsSharingMapping (*unchanged, articulation) : std::vector<unsigned>();

    if (group.empty())
        return;

    const auto& unchangedArticulations = *kitdocument::articulationsOf (*unchanged);
    // The old mapping and old key come from the unchanged document. The mapping puts the box back
    // if saving fails, and the key finds the group's entry among the expanded groups.
    const auto oldMapping = kitdocument::mappingOf (unchangedArticulations[static_cast<rapidjson::SizeType> (articulation)]);
    const auto oldKey = kitdocument::mappingKeyOf (unchangedArticulations[static_cast<rapidjson::SizeType> (articulation)]);
    // The input is trimmed, so typing " snare " over a stored "snare" counts as no change and
    // returns before any copy is made.
    const auto newMapping = mapping.trim().toStdString();

    if (newMapping == oldMapping)
        return;

    // All writes go to a copy. The live document is replaced only after the copy has been saved,
    // so a throw anywhere below leaves it untouched.
    auto copy = kitediting::copyDocument (document);
    std::string newKey;
    // This flag starts true when the articulation already shares its mapping. It decides whether
    // the whole panel is refilled or only this one mapping box is updated.
    auto grouped = group.size() >= 2;

    try
    {
        auto& allocator = copy->GetAllocator();
        auto& edited = kitediting::instrumentIn (*copy, instrument);
        auto& articulations = *kitdocument::articulationsOf (edited);

        kitdocument::normaliseControllerRanges (edited, allocator);

        // A group whose mapping is cleared stays together under a name of its own.
        const auto groupName = newMapping.empty() && group.size() >= 2 ? kitediting::newGroupName() : std::string();

        // Every member of the group gets the new text, so the group moves together. For example,
        // if articulations 2, 3 and 4 share "hh" and 3 is set to "ride", all three become "ride".
        for (const auto member : group)
        {
            kitdocument::setText (articulations[member], "mapping", newMapping, allocator);
            kitediting::setMappingGroup (articulations[member], groupName, allocator);
        }

        // The members may have joined another group, or left one: both get consecutive
        // ranges again.
        kitdocument::normaliseControllerRanges (edited, allocator);
        // A failed save throws before anything is swapped in.
        saveKitDocument (kitFile, *copy);

        // The new key is read from the edited copy. A lone articulation that is given a mapping
        // already used elsewhere has now joined a group, so `grouped` becomes true and the panel
        // is refilled.
        newKey = kitdocument::mappingKeyOf (articulations[static_cast<rapidjson::SizeType> (articulation)]);
        grouped = grouped || kitdocument::articulationsSharingMapping (edited, articulation).size() >= 2;
    }
    catch (const std::exception& failure)
    {
        // The document is unchanged, so the box goes back to the mapping that is still stored.
        articulationPanel.setArticulationMapping (articulation, kalvor::studio::juceText (oldMapping));
        reportFailure ("Cannot save articulation mapping", failure);
        return;
    }

    if (grouped)
    {
        // An expanded group stays expanded under its new key; a group that joins an
        // existing one takes that group's state.
        rememberPanelState();

        // Instruments without a stored panel state have no expanded groups to carry over.
        if (instrument < panelStates.size())
        {
            auto& expanded = panelStates[instrument].expandedGroups;
            // Expanded groups are keyed by mapping key, so the old key's entry is dropped and,
            // where it applies, re-added under the new key.
            const auto wasExpanded = expanded.contains (juce::String (oldKey));
            expanded.removeString (juce::String (oldKey));

            // The new key is added only if no articulation had it before the edit. If the group
            // merged into an existing one, that group's own entry decides whether it is expanded.
            if (wasExpanded && ! newKey.empty()
                && ! kitdocument::anyArticulationHasMappingKey (unchangedArticulations.Begin(), unchangedArticulations.End(), newKey))
                expanded.addIfNotAlreadyThere (kalvor::studio::juceText (newKey));
        }

        panelStateInstrument.reset();
    }

    // Incrementing the revision makes any callback holding an older expectedRevision refuse its
    // edit. It also makes the deferred refill below stand down if a later edit follows.
    document.Swap (*copy);
    dismissPendingMessageBox();
    ++revision;

    if (! grouped)
    {
        // An articulation that is still alone needs no refill: only its own box changes.
        articulationPanel.setArticulationMapping (articulation, kalvor::studio::juceText (newMapping));
        return;
    }

    // The panel is refilled later: the mapping box that reported the change still runs.
    juce::MessageManager::callAsync ([view = juce::Component::SafePointer<KitComponent> (this), instrument, expected = revision]
                                     {
                                         // The refill is skipped if the component is gone, another
                                         // edit has changed the revision, or a different
                                         // instrument is now selected.
                                         if (view == nullptr || view->revision != expected || view->selectedInstrument != instrument)
                                             return;

                                         view->runAtEdge ("panel refill", "Cannot change kit", [&]
                                                          {
                                                              // Refilling the panel rebuilds its entries, so the
                                                              // selected group is read first and selected again
                                                              // afterwards. A value of -1 means no group was
                                                              // selected.
                                                              const auto selectedGroup = view->articulationPanel.getSelectedGroup();
                                                              view->showInstrumentInPanel();

                                                              if (selectedGroup >= 0)
                                                                  view->articulationPanel.selectGroup (selectedGroup); }); });
}

void KitComponent::renameInstrument (juce::String name)
{
    // Unlike the other edits, the rename writes into the live document. If saving fails, it writes
    // the old name back.
    JUCE_ASSERT_MESSAGE_THREAD

    if (! selectedInstrument.has_value() || instrumentAt (*selectedInstrument) == nullptr)
        return;

    const auto instrument = *selectedInstrument;
    auto& edited = kitediting::instrumentIn (document, instrument);
    const auto oldName = kiteditor::detail::textOf (edited, "name");
    const auto newName = name.trim();

    // An empty or all-space name, or one equal to the stored name, is refused, and the box is
    // reset to the stored name.
    if (newName.isEmpty() || newName == oldName)
    {
        articulationPanel.setInstrumentName (oldName);
        return;
    }

    try
    {
        kitdocument::setText (edited, "name", newName.toStdString(), document.GetAllocator());
        saveKit();
    }
    catch (const std::exception& failure)
    {
        // Restoring the old name in the document keeps the document, the pads and the panel in
        // agreement after the failed save.
        kitdocument::setText (kitediting::instrumentIn (document, instrument), "name", oldName.toStdString(), document.GetAllocator());
        articulationPanel.setInstrumentName (oldName);
        reportFailure ("Cannot rename instrument", failure);
        return;
    }

    // The pads are not rebuilt. Only the pad whose index matches gets the new name.
    for (const auto& pad : pads)
        if (pad->getIndex() == instrument)
            pad->setInstrumentName (newName);

    articulationPanel.setInstrumentName (newName);
}

//==============================================================================
bool KitComponent::setLinkCtrlRanges (size_t instrument, bool link, std::uint64_t expectedRevision)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);

    // A stale revision means the caller's view predates another edit, so the request is refused. A
    // return of false means nothing was saved.
    if (expectedRevision != revision || unchanged == nullptr)
        return false;

    const auto current = kitdocument::linkCtrlRangesOf (*unchanged);
    // Setting the value it already has saves nothing and returns false.
    if (link == current)
        return false;

    auto copy = kitediting::copyDocument (document);

    try
    {
        auto& edited = kitediting::instrumentIn (*copy, instrument);

        // The key is overwritten if present and added if absent.
        if (auto member = edited.FindMember ("linkCtrlRanges"); member != edited.MemberEnd())
            member->value.SetBool (link);
        else
            edited.AddMember ("linkCtrlRanges", rapidjson::Value (link), copy->GetAllocator());

        saveKitDocument (kitFile, *copy);
    }
    catch (const std::exception& failure)
    {
        // The panel's toggle is reverted only while this instrument is still shown.
        if (selectedInstrument == instrument)
            articulationPanel.setLinkCtrlRanges (current);

        reportFailure ("Cannot save controller range linking", failure);
        return false;
    }

    document.Swap (*copy);
    dismissPendingMessageBox();
    ++revision;

    if (selectedInstrument == instrument)
        articulationPanel.setLinkCtrlRanges (link);

    return true;
}

bool KitComponent::setControllerLimit (size_t instrument, int articulation, int lower, int upper, std::uint64_t expectedRevision, bool lowerEdge)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* unchanged = instrumentAt (instrument);

    // Ranges lie within 0..100 with lower < upper. For example, 30..60 passes, while 60..60 or
    // -5..40 is refused.
    if (expectedRevision != revision || articulation < 0 || lower < 0 || upper > 100 || lower >= upper || unchanged == nullptr)
        return false;

    // The outer edges of a group stay at 0 and 100.
    const auto group = kitdocument::articulationsSharingMapping (*unchanged, articulation);
    // Only articulations in a group have a controller range to edit. The first member's lower edge
    // must stay 0 and the last member's upper edge must stay 100: in group {4,5,6}, a request with
    // lower 10 for articulation 4 is refused.
    if (group.size() < 2 || (group.front() == static_cast<unsigned> (articulation) && lower != 0)
        || (group.back() == static_cast<unsigned> (articulation) && upper != 100))
        return false;

    auto copy = kitediting::copyDocument (document);
    // Only one edge moves per call. lowerEdge picks which requested value is passed on, and the
    // other is ignored.
    const auto changed = kitdocument::moveControllerBoundary (kitediting::instrumentIn (*copy, instrument), articulation, lowerEdge, lowerEdge ? lower : upper, copy->GetAllocator());

    if (! changed)
    {
        // The strip snaps back to what is stored.
        refreshArticulationRanges (instrument);
        return false;
    }

    try
    {
        saveKitDocument (kitFile, *copy);
    }
    catch (const std::exception& failure)
    {
        // After a failed save the strip is redrawn from the unchanged document.
        refreshArticulationRanges (instrument);
        reportFailure ("Cannot save controller range", failure);
        return false;
    }

    document.Swap (*copy);
    dismissPendingMessageBox();
    ++revision;
    // The refresh shows the ranges exactly as they are now stored.
    refreshArticulationRanges (instrument);
    return true;
}
