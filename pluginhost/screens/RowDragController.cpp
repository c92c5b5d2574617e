/*
 * Runs a mouse drag that reorders the rows of a Table. begin records the pressed row and the
 * table's rows generation; update activates the drag once the pointer has moved dragThreshold,
 * starts the auto-scroll timer and asks the table for a new drop target; finish has the table
 * build the drop and runs it from the message loop. Each stop increments serial, so a new drag
 * cancels a posted drop, and a changed generation or a table that is no longer editable ends the
 * drag at every step. Painting helpers draw the insertion marker, the dragged row's tint and the
 * grip's dots. Message thread only.
 */
#include "pluginhost/screens/RowDragController.h"

#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    RowDragController::RowDragController (Table& tableToDrive)
        : table (tableToDrive)
    {
    }

    RowDragController::~RowDragController()
    {
        stopTimer();
    }

    juce::Point<int> RowDragController::positionInTable (const juce::MouseEvent& event)
    {
        return event.getEventRelativeTo (&table.getDragSurface()).getPosition();
    }

    bool RowDragController::isStillValid() const
    {
        // A drag lasts while the table is editable, a row is held and the rows are those seen at
        // begin.
        return table.isDragEditable() && dragRow >= 0 && table.getRowsGeneration() == startGeneration;
    }

    bool RowDragController::begin (int row, const juce::MouseEvent& event, bool allowed, const std::function<bool()>& commitPendingEdits)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        stop();

        if (! allowed || row < 0 || ! event.mods.isLeftButtonDown())
            return false;

        const auto press = positionInTable (event);
        const auto generation = table.getRowsGeneration();

        if (commitPendingEdits != nullptr)
        {
            // Committing runs the owner's change callbacks, which may replace the rows or
            // even delete the table (and this controller with it).
            if (! commitPendingEdits())
                return false;

            // The generation was read before committing, so any replacement of the rows by the
            // commit's callbacks cancels the drag here.
            if (! table.isDragEditable() || table.getRowsGeneration() != generation)
                return false;
        }

        startGeneration = generation;
        dragRow = row;
        pressPosition = press;
        lastMouse = press;
        return true;
    }

    void RowDragController::update (const juce::MouseEvent& event)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! isStillValid() || ! event.mods.isLeftButtonDown())
        {
            stop();
            return;
        }

        lastMouse = positionInTable (event);

        if (! active)
        {
            // Example: a press at (10, 10) and the pointer at (13, 14) are 5 px apart; the drag
            // activates only if that is at least dragThreshold.
            if (juce::roundToInt (pressPosition.getDistanceFrom (lastMouse)) < dragThreshold)
                return;

            active = true;
            table.dragActivated (dragRow);
            startTimer (autoScrollIntervalMs);
        }

        // While active, each mouse move recomputes where the row would land.
        table.updateDropTarget();
    }

    void RowDragController::finish (const juce::MouseEvent& event)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! isStillValid())
        {
            stop();
            return;
        }

        lastMouse = positionInTable (event);
        table.updateDropTarget();

        const auto generation = startGeneration;
        // makeDrop reads dragRow before stop resets it to -1.
        auto drop = table.makeDrop (dragRow);
        stop();

        if (drop == nullptr)
            return;

        // The grip that received the release may be destroyed by the move, so the move
        // runs later from the message loop, unless something changed the table meanwhile.
        juce::MessageManager::callAsync ([surface = juce::Component::SafePointer<juce::Component> (&table.getDragSurface()),
                                          owner = &table,
                                          self = this,
                                          generation,
                                          serialAtRelease = serial,
                                          drop = std::move (drop)]
                                         {
                                             if (surface == nullptr)
                                                 return;

                                             // serialAtRelease was taken after the stop above, so
                                             // any later begin or stop raises serial and cancels
                                             // this drop.
                                             if (owner->isDragEditable() && owner->getRowsGeneration() == generation && self->serial == serialAtRelease)
                                                 drop(); });
    }

    void RowDragController::stop()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        stopTimer();
        ++serial;

        const auto previousRow = dragRow;
        dragRow = -1;
        active = false;

        // Tells the table which row was held, or -1, so it can clear its drag state.
        table.dragStopped (previousRow);
        table.getDragSurface().repaint();
    }

    void RowDragController::viewMoved()
    {
        if (! active)
            return;

        table.updateDropTarget();
        repaintVisibleArea();
    }

    void RowDragController::timerCallback()
    {
        // The timer stops itself once the drag has ended or become invalid.
        if (! isStillValid() || ! active)
        {
            stop();
            return;
        }

        // lastMouse and the visible area are both in drag surface coordinates; scrolling happens
        // only while the pointer is inside the view.
        if (! isPointerInView())
            return;

        auto& viewport = table.getDragViewport();
        const auto visible = getVisibleArea();

        // The x in the middle keeps the view from scrolling sideways.
        if (viewport.autoScroll (visible.getWidth() / 2, lastMouse.y - viewport.getY(), autoScrollBorder, autoScrollMaximumSpeed))
        {
            table.updateDropTarget();
            repaintVisibleArea();
        }
    }

    juce::Rectangle<int> RowDragController::getVisibleArea()
    {
        const auto& viewport = table.getDragViewport();
        // A viewport with no room gives an empty area instead of a negative size.
        return { viewport.getX(), viewport.getY(), std::max (0, viewport.getMaximumVisibleWidth()), std::max (0, viewport.getMaximumVisibleHeight()) };
    }

    bool RowDragController::isPointerInView()
    {
        return getVisibleArea().contains (lastMouse);
    }

    void RowDragController::repaintVisibleArea()
    {
        table.getDragSurface().repaint (getVisibleArea());
    }

    void RowDragController::paintInsertionMarker (juce::Graphics& g, int y)
    {
        const auto area = getVisibleArea();

        // The area needs at least 4 px each way for the inset marker.
        if (area.getWidth() <= 3 || area.getHeight() <= 3)
            return;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setColour (StudioColours::accent);
        // A 2 px bar inset 1 px at each side; the clamp keeps it inside. Example: an area from y 0
        // with bottom 100 and y 50 draws at 49; y 0 draws at 1; y 200 draws at 97.
        g.fillRect (area.getX() + 1,
                    std::clamp (y - 1, area.getY() + 1, area.getBottom() - 3),
                    area.getWidth() - 2,
                    2);
    }

    void RowDragController::paintDraggedRowTint (juce::Graphics& g, juce::uint8 alpha)
    {
        g.fillAll (StudioColours::accent.withAlpha (alpha));
    }

    void RowDragController::paintGrip (juce::Graphics& g, const juce::Component& grip, bool highlighted)
    {
        const auto colour = highlighted ? StudioColours::textPrimary : StudioColours::textSecondary;
        // A disabled grip draws at 40 % of the colour's alpha.
        g.setColour (grip.isEnabled() ? colour : colour.withMultipliedAlpha (0.4f));

        const auto centreX = static_cast<float> (grip.getWidth()) / 2.0f;
        const auto centreY = static_cast<float> (grip.getHeight()) / 2.0f;

        // Six 2 px dots in two columns 5 px apart and three rows 5 px apart, centred on the grip.
        for (const auto dx : { -2.5f, 2.5f })
            for (const auto dy : { -5.0f, 0.0f, 5.0f })
                g.fillEllipse (centreX + dx - 1.0f, centreY + dy - 1.0f, 2.0f, 2.0f);
    }
} // namespace kalvor::pluginhost
