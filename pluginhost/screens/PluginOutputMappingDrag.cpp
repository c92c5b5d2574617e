// Reordering the output buses by dragging a row's grip.

#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "pluginhost/screens/PluginOutputMappingViewport.h"

#include <algorithm>
#include <utility>

namespace kalvor::pluginhost
{
    juce::Viewport& PluginOutputMappingComponent::getDragViewport()
    {
        return *viewport;
    }

    void PluginOutputMappingComponent::stopRowDrag()
    {
        drag.stop();
    }

    // A press can start a drag only while the table is editable, has at least two buses and has a
    // row at rowIndex. The callback handed to the controller first commits every row's typed track
    // name, then tells whether the press still stands.
    void PluginOutputMappingComponent::beginRowDrag (int rowIndex, const juce::MouseEvent& event)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto allowed = editable && mapping.outputs.size() >= 2 && getRow (rowIndex) != nullptr;

        drag.begin (rowIndex, event, allowed, [this]
                    {
                        // A commit runs the owner's callbacks, which may replace the mapping or
                        // delete the table: stop committing as soon as that happens.
                        const auto generation = rowsGeneration;
                        const auto serial = drag.getSerial();
                        juce::Component::SafePointer<PluginOutputMappingComponent> self (this);

                        // moveBus bumps rowsGeneration, so if a commit reorders the rows, the loop
                        // stops instead of committing rows at shifted positions.
                        for (std::size_t i = 0; self != nullptr && rowsGeneration == generation && i < rows.size(); ++i)
                            rows[i]->commitTrackName();

                        // A drag that a callback started or ended meanwhile wins over this press.
                        return self != nullptr && drag.getSerial() == serial; });
    }

    void PluginOutputMappingComponent::updateRowDrag (const juce::MouseEvent& event)
    {
        drag.update (event);
    }

    void PluginOutputMappingComponent::finishRowDrag (const juce::MouseEvent& event)
    {
        drag.finish (event);
    }

    void PluginOutputMappingComponent::dragActivated (int row)
    {
        if (auto* dragged = getRow (row))
            dragged->repaint();
    }

    void PluginOutputMappingComponent::dragStopped (int previousRow)
    {
        // Clearing the slot removes the insertion marker, and makeDrop returns nothing until a new
        // drop target is computed.
        dropIndex = -1;

        if (auto* dragged = getRow (previousRow))
            dragged->repaint();
    }

    std::function<void()> PluginOutputMappingComponent::makeDrop (int row)
    {
        if (dropIndex < 0)
            return {};

        // The slot is copied now, so resetting dropIndex when the drag stops does not change where
        // this drop lands.
        return [this, row, slot = dropIndex]
        { moveBus (row, slot); };
    }

    void PluginOutputMappingComponent::updateDropIndex()
    {
        const auto oldDropIndex = dropIndex;
        dropIndex = -1;

        const auto row = drag.getRow();

        if (drag.isActive() && getRow (row) != nullptr && drag.isPointerInView())
        {
            const auto y = rowsContainer.getLocalPoint (this, drag.getLastMouse()).y;
            // The pointer's y is rounded to the nearest row boundary. With rowHeight 40, y = 55
            // gives (55 + 20) / 40 = 1, the gap between rows 0 and 1, and y = 65 gives 2. The
            // clamp keeps the slot between 0 and the row count.
            const auto slot = std::clamp ((y + rowHeight / 2) / rowHeight, 0, countShownBuses());

            // Just above or just below the dragged row the row would stay where it is.
            if (slot != row && slot != row + 1)
                dropIndex = slot;
        }

        // The visible area is repainted only when the marker moves.
        if (dropIndex != oldDropIndex)
            drag.repaintVisibleArea();
    }

    void PluginOutputMappingComponent::moveBus (int busPosition, int slot)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto count = static_cast<int> (mapping.outputs.size());

        if (! editable || busPosition < 0 || busPosition >= count || busPosition >= countShownBuses() || slot < 0 || slot > count)
            return;

        // Taking the bus out shifts every slot below it up by one. Bus 1 dropped at slot 4 ends at
        // position 3, while bus 3 dropped at slot 0 ends at 0.
        const auto target = busPosition < slot ? slot - 1 : slot;

        if (target == busPosition)
            return;

        const auto viewPosition = viewport->getViewPosition();
        stopRowDrag();
        // The drag ends before the reorder. The new generation marks the old row positions as
        // stale for the controller and for the commit loop in beginRowDrag.
        ++rowsGeneration;

        // One neighbour at a time, so the other buses keep their relative order.
        for (auto position = busPosition; position != target;)
        {
            const auto next = position < target ? position + 1 : position - 1;
            std::swap (mapping.outputs[static_cast<std::size_t> (position)], mapping.outputs[static_cast<std::size_t> (next)]);
            std::swap (rows[static_cast<std::size_t> (position)], rows[static_cast<std::size_t> (next)]);
            position = next;
        }

        // The row components moved with their buses but still point at the old vector slots, so
        // each is rebound to the bus now at its position. Raising them in order makes the child
        // order follow the rows.
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            auto& row = *rows[i];
            row.setBus (mapping.outputs[i]);
            row.setRowIndex (static_cast<int> (i));
            row.repaint();
            row.toFront (false);
        }

        layoutRows();
        viewport->setViewPosition (viewPosition);
        refreshValidation();

        if (onChange != nullptr)
            onChange();
    }

    void PluginOutputMappingComponent::paintOverChildren (juce::Graphics& g)
    {
        if (! drag.isActive() || dropIndex < 0)
            return;

        // The marker sits on the boundary above row dropIndex, converted from the rows container
        // into this component's coordinates, so the viewport's scroll is taken into account.
        const auto y = getLocalPoint (&rowsContainer, juce::Point<int> (0, dropIndex * rowHeight)).y;
        drag.paintInsertionMarker (g, y);
    }
} // namespace kalvor::pluginhost
