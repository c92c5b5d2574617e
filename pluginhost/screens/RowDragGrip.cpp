/*
 * Paints the grip with RowDragController's shared grip drawing, highlighted while the mouse is
 * over or dragging it; entering and leaving repaint so the highlight follows the pointer.
 */
#include "pluginhost/screens/RowDragGrip.h"

#include "pluginhost/screens/RowDragController.h"

namespace kalvor::pluginhost
{
    RowDragGrip::RowDragGrip()
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void RowDragGrip::paint (juce::Graphics& g)
    {
        RowDragController::paintGrip (g, *this, isMouseOverOrDragging());
    }

    void RowDragGrip::mouseEnter (const juce::MouseEvent&)
    {
        repaint();
    }

    void RowDragGrip::mouseExit (const juce::MouseEvent&)
    {
        repaint();
    }
} // namespace kalvor::pluginhost
