// Dragging rows and group boxes within the articulation panel: where a drop would land,
// the indicator that shows it, and which callback receives the drop.

#include "kiteditor/ArticulationPanel.h"

#include "kiteditor/detail/ArticulationGroup.h"
#include "kiteditor/detail/ArticulationRow.h"
#include "ui/style/StudioColours.h"

namespace
{
    // A drop this far into a group header, or into a row (not its edges), shares the
    // mapping instead of placing the item between rows.
    constexpr int headerZoneTop = 14;
    // The header zone runs from 14 to 72 pixels below a group box's top, so it is 58 pixels tall;
    // a pointer above or below it falls through to the row tests or to placement between units.
    constexpr int headerZoneBottom = 72;
    // A row shares its mapping only away from its top and bottom 14 pixels. A 40-pixel row shares
    // in y 14 to 25 of its own height, and a row shorter than 28 pixels gets an empty zone.
    constexpr int rowEdge = 14;
    // The distance of the drop line below a row or unit, or above a unit when the item goes before
    // it.
    constexpr int lineGap = 4;
    // Passed to Viewport::autoScroll as the edge band that scrolls, and as the speed.
    constexpr int autoScrollBorder = 32;
    constexpr int autoScrollSpeed = 12;

    // Tests x in [X, X + width) and y in [Y + top, Y + top + height); a negative width or height
    // is clamped to zero, which gives an empty zone.
    bool containsHalfOpen (juce::Rectangle<int> area, juce::Point<int> point, int top, int height)
    {
        return point.x >= area.getX() && point.x < area.getX() + juce::jmax (0, area.getWidth())
               && point.y >= area.getY() + top && point.y < area.getY() + top + juce::jmax (0, height);
    }
} // namespace

// Matches by identity, so only this panel's own group boxes count.
bool ArticulationPanel::isGroupBox (const juce::Component* component) const
{
    for (const auto& group : groups)
        if (group.get() == component)
            return true;

    return false;
}

// A row source yields its index and a group box yields its first articulation; any other source
// yields -1.
int ArticulationPanel::draggedArticulation (const SourceDetails& details) const
{
    const auto* source = details.sourceComponent.get();

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == source)
            return static_cast<int> (i);

    for (const auto& group : groups)
        if (group.get() == source)
            return group->getFirstArticulation();

    return -1;
}

// Uses the viewport's view area in panel coordinates, so a point over the header is outside the
// list.
bool ArticulationPanel::isInsideList (juce::Point<int> panelPosition) const
{
    const juce::Rectangle<int> list (viewport.getX(), viewport.getY(), juce::jmax (0, viewport.getViewWidth()), juce::jmax (0, viewport.getViewHeight()));
    return list.contains (panelPosition);
}

// Ungrouped entries always qualify. A grouped entry qualifies only if its key differs from the
// dragged one: with both keys "mapping:A" the answer is false, since the item already shares that
// mapping.
bool ArticulationPanel::isCandidate (int articulation, const juce::String& draggedKey, int dragged) const
{
    if (articulation == dragged)
        return false;

    const auto key = entryMappingKey (entries[static_cast<size_t> (articulation)]);
    return key.isEmpty() || key != draggedKey;
}

bool ArticulationPanel::isInterestedInDragSource (const SourceDetails& details)
{
    // Reordering needs at least two rows, and the source must be one of this panel's rows or group
    // boxes; the kit view has the final word.
    if (! instrumentShown || rows.size() < 2 || draggedArticulation (details) < 0)
        return false;

    if (auto callback = isInterestedInArticulationDrag)
        return callback (details);

    return false;
}

// Group boxes never share a mapping. Group headers are tested before rows, and a header hit
// returns the group's last articulation; the indicator then looks it up with groupOf and outlines
// the whole box.
int ArticulationPanel::dropTargetArticulation (const SourceDetails& details)
{
    if (isGroupBox (details.sourceComponent.get()) || ! onDropArticulationInGroup || ! isInsideList (details.localPosition) || ! isInterestedInDragSource (details))
        return -1;

    const auto dragged = draggedArticulation (details);
    if (dragged < 0)
        return -1;

    const auto draggedKey = entryMappingKey (entries[static_cast<size_t> (dragged)]);
    // Rows and groups are laid out in the content component, so the point is converted to it,
    // which takes the scroll position into account.
    const auto point = content.getLocalPoint (this, details.localPosition);

    for (const auto& group : groups)
        if (isCandidate (group->getFirstArticulation(), draggedKey, dragged)
            && containsHalfOpen (group->getBounds(), point, headerZoneTop, headerZoneBottom - headerZoneTop))
            return group->getLastArticulation();

    // Only rows listed in visibleRows are tested.
    for (const auto articulation : visibleRows)
    {
        const auto bounds = rows[static_cast<size_t> (articulation)]->getBounds();

        if (isCandidate (articulation, draggedKey, dragged) && containsHalfOpen (bounds, point, rowEdge, bounds.getHeight() - 2 * rowEdge))
            return articulation;
    }

    return -1;
}

bool ArticulationPanel::isOutOfGroupDrop (const SourceDetails& details) const
{
    // A row from a group, dropped inside the list but outside every group box.
    if (isGroupBox (details.sourceComponent.get()) || ! onDropArticulationOutOfGroup || ! isInsideList (details.localPosition))
        return false;

    const auto dragged = draggedArticulation (details);
    if (dragged < 0 || groupOf (dragged) == nullptr)
        return false;

    const auto point = content.getLocalPoint (this, details.localPosition);

    for (const auto& group : groups)
        if (group->getBounds().contains (point))
            return false;

    return true;
}

int ArticulationPanel::dropInsertPosition (const SourceDetails& details)
{
    // Reset first, because updateDropIndicator reads dropLine right after this call. It also stays
    // -1 whenever a share target wins.
    dropLine = -1;

    if (! isInsideList (details.localPosition) || ! isInterestedInDragSource (details) || dropTargetArticulation (details) != -1)
        return -1;

    const auto sourceIsGroup = isGroupBox (details.sourceComponent.get());
    if (! sourceIsGroup && visibleRows.empty())
        return -1;

    const auto dragged = draggedArticulation (details);
    const auto point = content.getLocalPoint (this, details.localPosition);
    auto position = -1;
    auto line = -1;

    if (! sourceIsGroup && ! isOutOfGroupDrop (details))
    {
        for (const auto articulation : visibleRows)
        {
            const auto bounds = rows[static_cast<size_t> (articulation)]->getBounds();

            if (point.y < bounds.getY() + bounds.getHeight() / 2)
            {
                position = articulation;
                line = bounds.getY();
                break;
            }

            position = articulation + 1;
            line = bounds.getBottom() + lineGap;

            if (point.y < line)
                break;
        }

        // Directly above or below itself the row would not move.
        if (position == dragged || position == dragged + 1)
            position = line = -1;
    }
    else
    {
        // Whole groups and ungrouped rows are the units between which a group box, or a
        // row leaving its group, is placed.
        std::vector<int> units;

        // Each unit is an ungrouped row or a group's first articulation, taken over all rows, not
        // only the visible ones.
        for (int i = 0; i < static_cast<int> (rows.size()); ++i)
            if (auto* group = groupOf (i); group == nullptr || group->getFirstArticulation() == i)
                units.push_back (i);

        const auto unitBounds = [this] (int unit)
        {
            // A grouped unit is measured by its whole box, so a collapsed or expanded group counts
            // as one slot.
            if (auto* group = groupOf (unit))
                return group->getBounds();

            return rows[static_cast<size_t> (unit)]->getBounds();
        };

        // The articulation after unit k; after the last unit this is rows.size(), the end of the
        // list.
        const auto nextUnit = [&units, this] (size_t k)
        { return k + 1 < units.size() ? units[k + 1] : static_cast<int> (rows.size()); };

        for (size_t k = 0; k < units.size(); ++k)
        {
            const auto bounds = unitBounds (units[k]);

            if (point.y < bounds.getY() + bounds.getHeight() / 2)
            {
                position = units[k];
                line = bounds.getY() - lineGap;
                break;
            }

            position = nextUnit (k);
            line = bounds.getBottom() + lineGap;

            if (point.y < line)
                break;
        }

        // A group dropped at its own first articulation or just after itself would stay where it
        // is. A row leaving its group is not cancelled this way, since leaving changes it.
        if (sourceIsGroup)
        {
            const auto own = std::find (units.begin(), units.end(), dragged);
            const auto after = own != units.end() ? nextUnit (static_cast<size_t> (own - units.begin())) : -1;

            if (position == dragged || position == after)
                position = line = -1;
        }
    }

    dropLine = line;
    return position;
}

void ArticulationPanel::repaintList()
{
    repaint (viewport.getBounds());
}

void ArticulationPanel::updateDropIndicator (const SourceDetails& details)
{
    const auto oldPosition = dropPosition;
    const auto oldLine = dropLine;
    const auto oldTarget = dropTarget;

    // dropInsertPosition returns -1 whenever a target exists, so at most one of a line and a
    // target is shown. The list is repainted only when something changed.
    const auto position = dropInsertPosition (details);
    const auto target = dropTargetArticulation (details);
    dropPosition = position;
    dropTarget = target;

    if (dropPosition != oldPosition || dropLine != oldLine || dropTarget != oldTarget)
        repaintList();
}

void ArticulationPanel::clearDropIndicator()
{
    if (! hasDropIndicator())
        return;

    dropPosition = dropLine = dropTarget = -1;
    repaintList();
}

void ArticulationPanel::itemDragEnter (const SourceDetails& details)
{
    updateDropIndicator (details);
}

void ArticulationPanel::itemDragMove (const SourceDetails& details)
{
    updateDropIndicator (details);
}

void ArticulationPanel::itemDragExit (const SourceDetails&)
{
    clearDropIndicator();
}

void ArticulationPanel::itemDropped (const SourceDetails& details)
{
    // Everything is evaluated at the drop point before the indicator is cleared. Sharing takes
    // priority, then leaving a group, then reordering. Each callback runs on a copy, so a callback
    // that refills the panel does not destroy the function it is running.
    const auto target = dropTargetArticulation (details);
    const auto position = dropInsertPosition (details);
    const auto outOfGroup = isOutOfGroupDrop (details);
    clearDropIndicator();

    if (target >= 0 && onDropArticulationInGroup)
    {
        auto callback = onDropArticulationInGroup;
        callback (details, target);
    }
    else if (position >= 0 && outOfGroup && onDropArticulationOutOfGroup)
    {
        auto callback = onDropArticulationOutOfGroup;
        callback (details, position);
    }
    else if (position >= 0 && onDropArticulationInList)
    {
        auto callback = onDropArticulationInList;
        callback (details, position);
    }
}

bool ArticulationPanel::autoScrollForDrag (const SourceDetails& details, juce::Point<int> screenPosition)
{
    // Rebuilds the details at the given screen point in panel coordinates, so the indicator is
    // recomputed against the scrolled content.
    const auto position = getLocalPoint (nullptr, screenPosition);
    const SourceDetails moved (details.description, details.sourceComponent.get(), position);

    if (! isInsideList (position) || ! isInterestedInDragSource (moved))
    {
        clearDropIndicator();
        return false;
    }

    const auto inViewport = viewport.getLocalPoint (this, position);
    const auto scrolled = viewport.autoScroll (inViewport.x, inViewport.y, autoScrollBorder, autoScrollSpeed);
    updateDropIndicator (moved);

    // Scrolling moves the content under an unchanged dropLine, so the indicator would not repaint
    // otherwise.
    if (scrolled)
        repaintList();

    return scrolled;
}

void ArticulationPanel::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children so the indicator lies on top of the rows, and clipped to the view
    // area; nothing is drawn when the view is under 4 pixels tall.
    if (rows.empty() || (dropPosition == -1 && dropTarget == -1))
        return;

    const juce::Rectangle<int> clip (viewport.getX(), viewport.getY(), juce::jmax (0, viewport.getViewWidth()), juce::jmax (0, viewport.getViewHeight()));
    if (clip.getHeight() < 4)
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);

    if (dropTarget >= 0)
    {
        // Outlines the target's group box if it has one, otherwise the row, inset by one pixel.
        auto* group = groupOf (dropTarget);
        const auto bounds = getLocalArea (&content, group != nullptr ? group->getBounds() : rows[static_cast<size_t> (dropTarget)]->getBounds());
        const juce::Rectangle<float> inner (static_cast<float> (bounds.getX() + 1),
                                            static_cast<float> (bounds.getY() + 1),
                                            static_cast<float> (juce::jmax (0, bounds.getWidth() - 2)),
                                            static_cast<float> (juce::jmax (0, bounds.getHeight() - 2)));
        g.setColour (StudioColours::accent.withAlpha (static_cast<juce::uint8> (0x17)));
        g.fillRoundedRectangle (inner, 4.0f);
        g.setColour (StudioColours::accent);
        g.drawRoundedRectangle (inner, 4.0f, 2.0f);
    }
    else if (dropLine >= 0)
    {
        // The line runs from content x 16 across the panel width less 32, is 3 pixels tall and is
        // centred on y. The y is kept within 2 pixels of the view's edges, so a line at the list's
        // very top or bottom stays visible.
        const auto start = getLocalPoint (&content, juce::Point<int> (16, dropLine));
        const auto y = juce::jlimit (clip.getY() + 2, clip.getY() + clip.getHeight() - 2, start.y);
        g.setColour (StudioColours::accent);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (start.x), static_cast<float> (y) - 1.5f, static_cast<float> (getWidth() - 32), 3.0f));
    }
}
