/*
 * Builds juce::MouseEvent values that a test passes straight to a component's mouse handlers,
 * without going through a peer. Both public functions use one helper to fill the constructor. The
 * helper supplies the main mouse source and default pressure, orientation, rotation and tilt. It
 * makes the component both the event component and the originating one, and gives the event and
 * its press one timestamp.
 */
#include "testsupport/MouseEvents.h"

namespace kalvor::testsupport
{
    namespace
    {
        // position and pressPosition are in the component's own coordinates, because the same
        // component stands as both event component and originating component.
        juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> pressPosition, juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged, int numberOfClicks = 1)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                     position,
                                     modifiers,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY,
                                     &component,
                                     &component,
                                     now,
                                     pressPosition,
                                     now,
                                     numberOfClicks,
                                     dragged);
        }
    } // namespace

    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int numberOfClicks)
    {
        // The press position equals the position and the event is not marked dragged, as for a
        // press, release or click without movement.
        return makeMouseEvent (component, position, position, modifiers, false, numberOfClicks);
    }

    juce::MouseEvent mouseDragEventAt (juce::Component& component, juce::Point<float> pressPosition, juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        // Marked as dragged, so mouseWasDraggedSinceMouseDown answers true and the distance from
        // the drag start is measured from pressPosition to position.
        return makeMouseEvent (component, pressPosition, position, modifiers, true);
    }
} // namespace kalvor::testsupport
