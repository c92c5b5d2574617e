/*
 * ResizableHeader paints a table header from a shared Columns model and lets the user drag column
 * borders. Painting fills the background, draws the bottom line, lets the subclass draw titles,
 * and then draws one divider per visible column. The mouse handlers find borders through
 * findColumnBorder and track the hovered and dragged borders. They write user widths back into
 * Columns and call onColumnsResized so the owner can lay the table out again.
 */
#include "pluginhost/screens/CaptureTable.h"

#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost::capturetable
{
    // Only the address is kept, so the Columns must outlive the header.
    ResizableHeader::ResizableHeader (Columns& columnsToShow)
        : columns (&columnsToShow)
    {
    }

    void ResizableHeader::paintColumnTitles (juce::Graphics&)
    {
    }

    void ResizableHeader::paint (juce::Graphics& g)
    {
        g.fillAll (StudioColours::panelBackground);

        if (getWidth() > 0)
        {
            g.setColour (StudioColours::outline);
            g.fillRect (0, getHeight() - 1, getWidth(), 1);
        }

        // Titles are painted before the dividers, so the dividers lie on top of them.
        paintColumnTitles (g);

        const auto cells = columns->getCellBounds (getLocalBounds().withPosition (0, 0));
        // During a drag the dragged border is highlighted even if the mouse is over another one.
        const auto active = draggedBorder.has_value() ? draggedBorder : hoveredBorder;

        for (int column = 0; column < columns->getNumColumns(); ++column)
        {
            if (! columns->isColumnVisible (column))
                continue;

            g.setColour (active == column ? StudioColours::textMuted : StudioColours::outline);
            // Dividers leave 8 pixels clear at the top and bottom.
            g.fillRect (columns->getDividerX (column, cells), 8, 1, getHeight() - 16);
        }
    }

    void ResizableHeader::mouseMove (const juce::MouseEvent& event)
    {
        const auto border = columns->findColumnBorder (event.x, getLocalBounds());
        setMouseCursor (border.has_value() ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);

        // Repaints only when the hovered border changes, not on every move.
        if (border != hoveredBorder)
        {
            hoveredBorder = border;
            repaint();
        }
    }

    void ResizableHeader::mouseExit (const juce::MouseEvent&)
    {
        if (hoveredBorder.has_value())
        {
            hoveredBorder.reset();
            repaint();
        }
    }

    void ResizableHeader::mouseDown (const juce::MouseEvent& event)
    {
        draggedBorder = columns->findColumnBorder (event.x, getLocalBounds());

        if (! draggedBorder.has_value())
            return;

        dragStartScreenX = event.getScreenX();
        // The start width is the column's laid-out width, so dragging an unresized flexible column
        // starts from its current share rather than 0.
        dragStartWidth = columns->getCellBounds (getLocalBounds())[static_cast<std::size_t> (*draggedBorder)].getWidth();
        repaint();
    }

    void ResizableHeader::mouseDrag (const juce::MouseEvent& event)
    {
        if (! draggedBorder.has_value())
            return;

        // Only the minimum limits the width: a column may grow past the table's width,
        // which then scrolls sideways.
        const auto column = *draggedBorder;
        // Screen-x deltas do not depend on the header's own position, which may change while it is
        // dragged.
        const auto width = dragStartWidth + (event.getScreenX() - dragStartScreenX);
        columns->setUserWidth (column, std::max (columns->getSpec (column).minimumWidth, width));

        if (onColumnsResized != nullptr)
            onColumnsResized();
    }

    void ResizableHeader::mouseUp (const juce::MouseEvent&)
    {
        if (draggedBorder.has_value())
        {
            draggedBorder.reset();
            repaint();
        }
    }

    void ResizableHeader::mouseDoubleClick (const juce::MouseEvent& event)
    {
        const auto border = columns->findColumnBorder (event.x, getLocalBounds());

        if (! border.has_value())
            return;

        // A user width of 0 returns the column to its automatic width.
        columns->setUserWidth (*border, 0);

        if (onColumnsResized != nullptr)
            onColumnsResized();
    }
} // namespace kalvor::pluginhost::capturetable
