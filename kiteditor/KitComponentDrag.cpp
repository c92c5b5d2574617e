// KitComponent: dragging articulations and whole shared groups from the articulation panel
// onto other pads or other places of the panel's list.
//
// A drag carries the revision it started at; any rebuild of the pads since makes it stale.
// Drops never edit inside the framework's drop callback: they are posted to the message
// loop and checked again when they run.

#include "kiteditor/KitComponent.h"

#include "kit/KitDocument.h"
#include "kiteditor/KitEditing.h"

namespace
{
    // The timer period in milliseconds, so scrollForDrag runs about thirty times a second while a
    // drag lasts.
    constexpr int dragTimerInterval = 33;
    // Passed to Viewport::autoScroll: the pad view scrolls once the pointer is within 32 pixels of
    // its edge, moving at most 12 pixels per tick.
    constexpr int padAutoScrollBorder = 32;
    constexpr int padAutoScrollSpeed = 12;

    /** The component ID a drag's source must still carry. */
    juce::String sourceComponentId (const kitediting::KitDragDescription& description)
    {
        // Articulation 3 dragged as a row expects "kit-articulation-row-3", and as a group
        // "kit-articulation-group-3". A source that has since been given another index or kind no
        // longer matches, and the drag is refused.
        return (description.wholeGroup ? "kit-articulation-group-" : "kit-articulation-row-") + juce::String (description.articulation);
    }
} // namespace

//==============================================================================
bool KitComponent::isInsideArticulationPanel (const juce::Component& component) const
{
    // The walk starts at the parent, so the panel itself never counts; only components nested
    // somewhere inside it do.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (parent == &articulationPanel)
            return true;

    return false;
}

void KitComponent::makeDragDescription (int articulation, juce::Component& source, const juce::MouseEvent& event, bool wholeGroup, const juce::ScaledImage& dragImage)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isDragAndDropActive() || ! selectedInstrument.has_value() || articulation < 0 || ! isInsideArticulationPanel (source)
        || ! event.source.isDragging())
        return;

    // The description records the selected instrument, the articulation, the current revision and
    // the group flag. The revision is what lets every later check reject the drag once the pads
    // have been rebuilt.
    const auto description = kitediting::describeKitDrag ({ *selectedInstrument, articulation, revision, wholeGroup });
    // The mouse source is kept so that scrollForDrag can read the pointer's screen position and
    // send a fake move after scrolling.
    dragMouseSource = event.source;

    if (! wholeGroup)
    {
        // A single row is dragged without an image of its own, and with no offset.
        startDragging (description, &source, juce::ScaledImage(), false, nullptr, &event.source);
        return;
    }

    // The group's image is drawn so that the grabbed point stays under the pointer.
    const auto grabbed = event.getEventRelativeTo (&source).mouseDownPosition;
    // A grab at (12.4, 7.6) inside the source gives an offset of (-12, -8). The image's top left
    // corner then sits that far up and to the left of the pointer.
    const auto offset = juce::Point<int> (-juce::roundToInt (grabbed.x), -juce::roundToInt (grabbed.y));
    startDragging (description, &source, dragImage, false, &offset, &event.source);
}

bool KitComponent::isValidArticulationDrag (const juce::DragAndDropTarget::SourceDetails& details) const
{
    const auto description = kitediting::readKitDragDescription (details);
    const auto* source = details.sourceComponent.get();

    // The source must still exist, still sit inside the panel and still carry the expected ID. The
    // revision must be unchanged and the same instrument must still be selected.
    if (! description || source == nullptr || ! isInsideArticulationPanel (*source) || source->getComponentID() != sourceComponentId (*description)
        || description->revision != revision || selectedInstrument != description->instrument)
        return false;

    const auto* instrument = instrumentAt (static_cast<size_t> (description->instrument));
    const auto* articulations = instrument != nullptr ? kitdocument::articulationsOf (*instrument) : nullptr;

    // The articulation index has to fall inside the instrument's current articulation list, which
    // an edit since the drag began may have shortened.
    if (articulations == nullptr || description->articulation >= static_cast<int> (articulations->Size()))
        return false;

    if (! description->wholeGroup)
        return true;

    const auto group = kitdocument::articulationsSharingMapping (*instrument, description->articulation);
    // A group drag is valid only from a real group of at least two members, and only from its
    // first member. For a group {2, 5}, a drag from 2 passes and one from 5 fails.
    return group.size() >= 2 && group.front() == static_cast<unsigned> (description->articulation);
}

bool KitComponent::canDropArticulationOnInstrument (const juce::DragAndDropTarget::SourceDetails& details, std::uint64_t instrument) const
{
    if (! isValidArticulationDrag (details))
        return false;

    // A drop on the instrument the articulation already belongs to is refused, and the target
    // instrument must exist.
    return instrument != kitediting::readKitDragDescription (details)->instrument && instrumentAt (static_cast<size_t> (instrument)) != nullptr;
}

void KitComponent::postDrop (const juce::DragAndDropTarget::SourceDetails& details,
                             std::function<void (KitComponent&, std::uint64_t instrument, int articulation, std::uint64_t revision, bool wholeGroup)> drop)
{
    // The details are copied into the message, and the SafePointer turns it into nothing if the
    // view has been deleted before the message runs.
    juce::MessageManager::callAsync ([view = juce::Component::SafePointer<KitComponent> (this), details, drop = std::move (drop)]
                                     {
                                         if (view == nullptr)
                                             return;

                                         // The drop's work runs through runAtEdge, with "Cannot
                                         // move articulation" as the message for a failure.
                                         view->runAtEdge ("drop", "Cannot move articulation", [&]
                                                          {
                                                              // An edit or rebuild in between cancels the drop.
                                                              if (! view->isValidArticulationDrag (details))
                                                                  return;

                                                              // The description is read again from the copied
                                                              // details; the validity check just above has already
                                                              // confirmed that it can be read.
                                                              const auto description = *kitediting::readKitDragDescription (details);
                                                              // The revision the drag started at is passed on as
                                                              // the expected revision, so the edit method itself
                                                              // can compare it once more.
                                                              drop (*view, description.instrument, description.articulation, description.revision, description.wholeGroup); }); });
}

void KitComponent::dropArticulation (const juce::DragAndDropTarget::SourceDetails& details, std::uint64_t instrument)
{
    if (! canDropArticulationOnInstrument (details, instrument))
        return;

    // Only the target instrument is captured here; the source instrument, articulation and
    // revision come from the description when the posted message runs.
    postDrop (details, [instrument] (KitComponent& view, std::uint64_t source, int articulation, std::uint64_t expected, bool wholeGroup)
              { view.moveArticulationToInstrument (source, articulation, instrument, expected, wholeGroup); });
}

void KitComponent::dropArticulationInList (const juce::DragAndDropTarget::SourceDetails& details, int position)
{
    if (! isValidArticulationDrag (details))
        return;

    postDrop (details, [position] (KitComponent& view, std::uint64_t instrument, int articulation, std::uint64_t expected, bool wholeGroup)
              {
                  // A group drag moves the whole shared-mapping group to the position, while a row
                  // drag moves just that one articulation.
                  if (wholeGroup)
                      view.reorderSharedMapping (instrument, articulation, position, expected);
                  else
                      view.reorderArticulations (instrument, articulation, position, expected); });
}

void KitComponent::dropArticulationInGroup (const juce::DragAndDropTarget::SourceDetails& details, int target)
{
    if (! isValidArticulationDrag (details))
        return;

    postDrop (details, [target] (KitComponent& view, std::uint64_t instrument, int articulation, std::uint64_t expected, bool wholeGroup)
              {
                  // Whole groups cannot be dropped into another group, so such a drop does
                  // nothing.
                  if (! wholeGroup)
                      view.shareArticulationMapping (instrument, articulation, target, expected); });
}

void KitComponent::dropArticulationOutOfGroup (const juce::DragAndDropTarget::SourceDetails& details, int position)
{
    // A negative position is refused before anything is posted.
    if (position < 0 || ! isValidArticulationDrag (details))
        return;

    postDrop (details, [position] (KitComponent& view, std::uint64_t instrument, int articulation, std::uint64_t expected, bool wholeGroup)
              {
                  if (! wholeGroup)
                      view.ungroupArticulation (instrument, articulation, expected, position); });
}

//==============================================================================
void KitComponent::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The details are kept so that each timer tick can read the drag's description again.
    currentDragDetails = details;
    startTimer (dragTimerInterval);
}

void KitComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    stopTimer();
    // Clearing both optionals makes any tick still pending stop the timer at once.
    currentDragDetails.reset();
    dragMouseSource.reset();

    // A drag released outside every target leaves no hint behind.
    for (const auto& pad : pads)
        pad->itemDragExit (details);

    if (articulationPanel.hasDropIndicator())
        articulationPanel.clearDropIndicator();
}

void KitComponent::timerCallback()
{
    // Many times a second while dragging: a failure is logged, never shown.
    runAtEdge ("drag scroll timer", "", [this]
               { scrollForDrag(); });
}

void KitComponent::scrollForDrag()
{
    // The timer stops itself if the drag has ended or the mouse is no longer dragging, even when
    // dragOperationEnded has not yet run.
    if (! currentDragDetails.has_value() || ! dragMouseSource.has_value() || ! isDragAndDropActive() || ! dragMouseSource->isDragging())
    {
        stopTimer();
        return;
    }

    const auto description = kitediting::readKitDragDescription (*currentDragDetails);
    // A stale or foreign drag keeps the timer running but scrolls nothing.
    if (! description || description->revision != revision)
        return;

    const auto screenPosition = dragMouseSource->getScreenPosition().roundToInt();
    const auto panelScrolled = articulationPanel.autoScrollForDrag (*currentDragDetails, screenPosition);

    auto padsScrolled = false;
    // A null component means the point is converted from screen coordinates into the viewport's
    // own.
    const auto inViewport = padViewport.getLocalPoint (nullptr, screenPosition);

    // The pads scroll only while the pointer is inside the viewport.
    if (padViewport.getLocalBounds().contains (inViewport))
    {
        const auto before = padViewport.getViewPosition();
        padViewport.autoScroll (inViewport.x, inViewport.y, padAutoScrollBorder, padAutoScrollSpeed);
        // Comparing the view position before and after tells whether autoScroll actually moved,
        // since it does nothing away from the edges.
        padsScrolled = padViewport.getViewPosition() != before;
    }

    // The targets under the pointer moved with the scroll: let them judge the drag again.
    if (panelScrolled || padsScrolled)
        dragMouseSource->triggerFakeMove();
}
