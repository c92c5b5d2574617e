// Dragging rows and groups of the bulk table by their grips: reordering, joining another
// row's or group's shared mapping, and leaving one. The press, threshold, auto-scroll and
// posted drop are the capture tables' RowDragController; the targets and moves are here.

#include "pluginhost/bulk/BulkCaptureNoteTable.h"

#include "pluginhost/bulk/BulkCaptureNoteTableGroup.h"
#include "pluginhost/bulk/BulkCaptureNoteTableRow.h"
#include "pluginhost/bulk/BulkCaptureNoteTableViewport.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        /** The band of a group header that joins its mapping, from its top. */
        constexpr int headerBandTop = 10;
        constexpr int headerBandBottom = 50;

        /** A row's top and bottom margins reorder; the middle joins. */
        constexpr int rowBandMargin = 10;

        // True when p lies across the group's width and between headerBandTop and headerBandBottom
        // pixels below its top. For example, a group at y=100 accepts y from 110 to 149. A
        // negative width counts as zero, so then nothing matches.
        bool inHeaderBand (const juce::Rectangle<int>& group, juce::Point<int> p)
        {
            return group.getX() <= p.x && p.x < group.getX() + std::max (group.getWidth(), 0)
                   && group.getY() + headerBandTop <= p.y && p.y < group.getY() + headerBandBottom;
        }

        // The middle band leaves rowBandMargin pixels free at the top and bottom. For a 40-pixel
        // row at y=200 it covers y 210 to 229. A row of 20 pixels or less has no middle, so it can
        // only be reordered around and never joined.
        bool inRowMiddle (const juce::Rectangle<int>& row, juce::Point<int> p)
        {
            return row.getX() <= p.x && p.x < row.getX() + std::max (row.getWidth(), 0)
                   && row.getY() + rowBandMargin <= p.y && p.y < row.getY() + rowBandMargin + std::max (row.getHeight() - 2 * rowBandMargin, 0);
        }
    } // namespace

    // Callers such as Group::toggleExpansion, editIdentity and applyGroupPadName call this before
    // they relayout or regroup. This stops a drag from outliving the bounds its target was
    // measured from.
    void BulkCaptureNoteTable::cancelRowDrag()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        drag.stop();
    }

    // Repaints the row and its group header, each only if it exists, because the drag tint may be
    // drawn on either of them.
    void BulkCaptureNoteTable::repaintRowAndGroup (int index)
    {
        if (auto* row = getRow (index))
            row->repaint();

        if (auto* group = groupForRow (index))
            group->repaint();
    }

    // With a single instrument there is no other place to reorder to. In that case only a row grip
    // inside a group may drag, because the row can still leave its group. draggingGroup is set
    // only when the controller accepts the press. The callback lets the controller commit pending
    // name edits first.
    void BulkCaptureNoteTable::beginRowDrag (int index, const juce::MouseEvent& event, bool isGroup)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto count = (int) instruments.size();

        // A lone member of a mapping can still be dragged out of it.
        const auto allowed = editable && index >= 0 && index < count
                             && (count >= 2 || (! isGroup && groupForRow (index) != nullptr));

        if (drag.begin (index, event, allowed, [this]
                        { return commitOpenNameEditors(); }))
            draggingGroup = isGroup;
    }

    // Returns true only if every group's and row's name editor closed and the table was not
    // deleted, made read-only or rebuilt along the way.
    bool BulkCaptureNoteTable::commitOpenNameEditors()
    {
        // Closing an editor runs its text handler, whose callbacks may rebuild the rows,
        // make the table read-only or delete it: stop as soon as that happens.
        juce::Component::SafePointer<BulkCaptureNoteTable> self (this);
        // A generation that differs after an editor closes means the rows were replaced. Indexing
        // groups or rows any further would then reach components that have already been swapped
        // out.
        const auto generationAtPress = generation;
        const auto stillValid = [&self, generationAtPress]
        { return self != nullptr && self->editable && self->generation == generationAtPress; };

        for (size_t i = 0; i < groups.size(); ++i)
        {
            // hideEditor(false) keeps the typed text, so the label's change handler runs here.
            groups[i]->getNameLabel().hideEditor (false);

            if (! stillValid())
                return false;
        }

        for (size_t i = 0; i < rows.size(); ++i)
        {
            rows[i]->getNameLabel().hideEditor (false);

            if (! stillValid())
                return false;
        }

        return true;
    }

    void BulkCaptureNoteTable::dragRow (const juce::MouseEvent& event)
    {
        drag.update (event);
    }

    void BulkCaptureNoteTable::finishRowDrag (const juce::MouseEvent& event)
    {
        drag.finish (event);
    }

    // Repaints so that the dragged row or group header shows its tint as soon as the drag becomes
    // active.
    void BulkCaptureNoteTable::dragActivated (int row)
    {
        repaintRowAndGroup (row);
    }

    // Clears every target field and both mode flags, so paintOverChildren draws nothing and the
    // next drag starts fresh. Repainting previousRow removes its tint.
    void BulkCaptureNoteTable::dragStopped (int previousRow)
    {
        insertIndex = -1;
        markerY = -1;
        mergeTarget = -1;
        draggingGroup = false;
        leavingGroup = false;
        repaintRowAndGroup (previousRow);
    }

    // Sets at most one of two targets from the last pointer position: an insertion gap
    // (insertIndex with markerY) or a join target (mergeTarget), with leavingGroup marking a
    // member that leaves its group. While the pointer is outside the view, all of them stay
    // cleared, so makeDrop returns nothing.
    void BulkCaptureNoteTable::updateDropTarget()
    {
        insertIndex = -1;
        markerY = -1;
        mergeTarget = -1;
        leavingGroup = false;

        const auto dragIndex = drag.getRow();

        if (drag.isActive() && drag.isPointerInView())
        {
            // Group and row bounds are in content coordinates, so the pointer is converted into
            // them.
            const auto p = content.getLocalPoint (this, drag.getLastMouse());
            const auto* own = groupForRow (dragIndex);

            // The tests run in priority order and return at the first match: another group's
            // header band, then another row's middle outside the own group, then positions over
            // the own group, then gaps between top-level entries.
            const auto findTarget = [&]
            {
                if (! draggingGroup)
                {
                    // Only a row drag can join a mapping. A group grip always reorders.
                    for (const auto& group : groups)
                    {
                        if (group.get() != own && inHeaderBand (group->getBounds(), p))
                        {
                            mergeTarget = group->getFirstRow();
                            return;
                        }
                    }

                    for (const auto index : visibleRows)
                    {
                        // The dragged row and the members of its own group are skipped, because
                        // joining them would leave the mapping as it is.
                        if (index != dragIndex && (own == nullptr || ! own->contains (index)) && inRowMiddle (rows[(size_t) index]->getBounds(), p))
                        {
                            mergeTarget = index;
                            return;
                        }
                    }

                    if (own != nullptr)
                    {
                        const auto ownBounds = own->getBounds();

                        // Over its own header band there is no target at all, so a drop there does
                        // nothing.
                        if (inHeaderBand (ownBounds, p))
                            return;

                        // Below the header of its own expanded group, the pointer picks a gap
                        // before the first member whose midpoint lies below it. Past all of them,
                        // the gap is the one after the last member. For example, with members 3,
                        // 4, 5 and the pointer in the upper half of row 5, end is 5 and the line
                        // sits at row 5's top.
                        if (! own->isCollapsed() && ownBounds.getY() + headerBandBottom <= p.y && p.y < ownBounds.getBottom())
                        {
                            // Reordering inside the group, between its member rows.
                            auto end = own->getLastRow() + 1;
                            auto lineY = rows[(size_t) own->getLastRow()]->getBottom();

                            for (const auto member : own->getRows())
                            {
                                const auto bounds = rows[(size_t) member]->getBounds();

                                if (p.y < bounds.getY() + bounds.getHeight() / 2)
                                {
                                    end = member;
                                    lineY = bounds.getY();
                                    break;
                                }
                            }

                            // The gaps directly before and after the dragged row would move
                            // nothing, so they get no marker. When dragging row 4, an end of 4 or
                            // 5 is ignored.
                            if (end != dragIndex && end != dragIndex + 1)
                            {
                                insertIndex = end;
                                markerY = lineY;
                            }

                            return;
                        }

                        // The pointer is outside its group's body, so any top-level gap now takes
                        // the member out of the group.
                        leavingGroup = true;
                    }
                }

                // Between top-level entries: rows outside groups and whole groups.
                auto before = (int) instruments.size();
                // When the pointer lies below every entry's midpoint, the default is the end of
                // the table, with the line at the content's bottom.
                auto lineY = content.getHeight();

                for (const auto entry : displayOrder())
                {
                    const auto* group = groupForRow (entry);
                    // An entry inside a group is measured by the whole group's bounds, so a group
                    // counts as one slot.
                    const auto bounds = group != nullptr ? group->getBounds() : rows[(size_t) entry]->getBounds();

                    if (p.y < bounds.getY() + bounds.getHeight() / 2)
                    {
                        before = entry;
                        lineY = bounds.getY();
                        break;
                    }
                }

                // A group grip carries the group's first row, so a group drag spans dragIndex to
                // the group's last row. The gap right after the group is last + 1.
                const auto last = draggingGroup && own != nullptr ? own->getLastRow() : dragIndex;

                // Just before or just after the dragged entry nothing would move, except that
                // a member row leaving its group always moves.
                if (leavingGroup || (before != dragIndex && before != last + 1))
                {
                    insertIndex = before;
                    markerY = lineY;
                }
            };

            findTarget();
        }

        drag.repaintVisibleArea();
    }

    // Returns an empty function when there is no target. Otherwise the targets are captured by
    // value, so clearing the fields later does not change the drop. A join takes precedence, then
    // a group move, then a move out of a group, then a plain reorder.
    std::function<void()> BulkCaptureNoteTable::makeDrop (int row)
    {
        if (insertIndex < 0 && mergeTarget < 0)
            return {};

        return [this, row, insert = insertIndex, merge = mergeTarget, group = draggingGroup, leaving = leavingGroup]
        {
            if (merge >= 0)
                joinMapping (row, merge);
            else if (group)
                moveGroup (row, insert);
            else if (leaving)
                moveRowOutOfGroup (row, insert);
            else
                moveRow (row, insert);
        };
    }

    // An insertion draws the controller's marker at markerY, mapped from content to table
    // coordinates. A join fills and outlines the target in the accent colour, clipped to the
    // visible area.
    void BulkCaptureNoteTable::paintOverChildren (juce::Graphics& g)
    {
        if (! drag.isActive() || (insertIndex < 0 && mergeTarget < 0))
            return;

        if (mergeTarget < 0)
        {
            drag.paintInsertionMarker (g, getLocalPoint (&content, juce::Point<int> (0, markerY)).y);
            return;
        }

        const auto area = drag.getVisibleArea();

        // A visible area of 3 pixels or less in either direction leaves no room, so nothing is
        // drawn.
        if (area.getWidth() <= 3 || area.getHeight() <= 3)
            return;

        // When the join target is a member of a group, the whole group is highlighted; otherwise
        // only its row is.
        const juce::Component* target = groupForRow (mergeTarget);

        if (target == nullptr)
            target = getRow (mergeTarget);

        if (target == nullptr)
            return;

        const auto bounds = getLocalArea (&content, target->getBounds()).reduced (1).toFloat();

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setColour (StudioColours::accent.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (StudioColours::accent);
        g.drawRoundedRectangle (bounds, 4.0f, 2.0f);
    }

    //==============================================================================
    void BulkCaptureNoteTable::moveInstrument (int from, int to)
    {
        // Erases, then inserts, so to is a position in the shortened list. Moving 1 to 3 in
        // A,B,C,D,E gives A,C,D,B,E. No range checks are made here.
        auto moved = std::move (instruments[(size_t) from]);
        instruments.erase (instruments.begin() + from);
        instruments.insert (instruments.begin() + to, std::move (moved));
    }

    void BulkCaptureNoteTable::moveRow (int from, int to)
    {
        const auto count = (int) instruments.size();

        if (! editable || from < 0 || from >= count || to < 0 || to > count)
            return;

        // to is a gap index counted before removal (0 to count). Moving from 1 to gap 4 gives
        // target 3, so B lands after D. Gaps from and from + 1 give target == from, which is no
        // move.
        const auto target = from < to ? to - 1 : to;

        if (target == from)
            return;

        // The scroll position is saved and restored around the rebuild, so the visible rows stay
        // in place.
        const auto viewPosition = viewport->getViewPosition();
        moveInstrument (from, target);
        rebuildRows();
        viewport->setViewPosition (viewPosition);
        notifyEdited();
    }

    void BulkCaptureNoteTable::moveRowOutOfGroup (int from, int to)
    {
        const auto count = (int) instruments.size();

        // If detachRow fails, nothing moves. Once it succeeds, the change is committed even when
        // the row keeps its place, since its mapping has changed.
        if (! editable || from < 0 || from >= count || to < 0 || to > count || ! capturegrouping::detachRow (instruments, from))
            return;

        if (const auto target = from < to ? to - 1 : to; target != from)
            moveInstrument (from, target);

        commitStructureChange();
    }

    void BulkCaptureNoteTable::joinMapping (int row, int target)
    {
        const auto count = (int) instruments.size();

        if (! editable || row < 0 || row >= count || target < 0 || target >= count)
            return;

        // The joined row follows the target, or the target's group, which keeps its
        // expanded state; a new group starts collapsed.
        const auto* group = groupForRow (target);
        // The destination is the slot after the target group's last row, or after the target
        // itself. It is taken before the mapping changes, together with the expanded state.
        auto destination = group != nullptr ? group->getLastRow() + 1 : target + 1;
        const auto wasExpanded = group != nullptr && ! group->isCollapsed();

        if (! capturegrouping::moveRowIntoMapping (instruments, row, target))
            return;

        // The joined group may have a new key, so that key is recorded as expanded to keep an open
        // group open.
        if (wasExpanded)
            expandedGroupKeys.addIfNotAlreadyThere (capturegrouping::groupKey (instruments[(size_t) target]));

        // The destination was counted with the row still in place. For example, row 1 joining a
        // group of rows 4 to 6 gives destination 7, which becomes 6 once row 1 is removed, so the
        // row lands right after the group.
        if (row < destination)
            --destination;

        if (destination != row)
            moveInstrument (row, destination);

        commitStructureChange();
    }

    void BulkCaptureNoteTable::moveGroup (int firstRow, int to)
    {
        const auto* group = groupForRow (firstRow);
        const auto count = (int) instruments.size();

        if (! editable || group == nullptr || to < 0 || to > count)
            return;

        const auto first = group->getFirstRow();
        const auto end = group->getLastRow() + 1;

        // Into its own span, or just after itself, the group stays where it is.
        if (to >= first && to <= end)
            return;

        // Moves the block first to end-1 out and inserts it back. For a group of rows 2 and 3 (end
        // 4) in six rows dropped at gap 6, insertAt is 6 - 2 = 4, the end of the four remaining
        // rows.
        std::vector<BulkCaptureInstrument> block (std::make_move_iterator (instruments.begin() + first),
                                                  std::make_move_iterator (instruments.begin() + end));
        instruments.erase (instruments.begin() + first, instruments.begin() + end);

        const auto insertAt = to > first ? to - (end - first) : to;
        instruments.insert (instruments.begin() + insertAt, std::make_move_iterator (block.begin()), std::make_move_iterator (block.end()));

        commitStructureChange();
    }
} // namespace kalvor::pluginhost
