#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::testsupport
{
    /** A left-button mouse that reaches a desktop window the way the window system's own
        events do: through the window's juce::ComponentPeer. JUCE's mouse sources, the
        components' mouse callbacks and any juce::DragAndDropContainer therefore see a real
        press, drag and release, while nothing is sent to the display, so test programs
        that share one display cannot move each other's pointer or click each other's
        windows.

        Positions are screen positions. While the button is down it is also held in
        juce::ModifierKeys::currentModifiers, as the X11 peer holds a real press, so the
        window ignores the display's pointer crossing events for the duration.

        The display's own pointer does not move: code that asks for the live pointer
        position (juce::MouseInputSource::getScreenPosition, juce::Desktop::getMousePosition)
        sees wherever that pointer is. Must be used on the message thread. */
    class PeerMouse
    {
    public:
        /** The window must be on the desktop (it must have a peer) when events are sent. */
        explicit PeerMouse (juce::Component& window);

        /** Releases the button where it was last sent, if it is still down. */
        ~PeerMouse();

        /** Presses the button at the position. False when the window has no peer. */
        bool press (juce::Point<int> screenPosition);

        /** Moves to the target in equal steps (a drag while the button is down). Before each
            step the messages posted so far are delivered, as an event loop would deliver
            them between two events of the window system. */
        bool moveTo (juce::Point<int> target, int steps = 8);

        /** Releases the button at the position. */
        bool release (juce::Point<int> screenPosition);

        bool isPressed() const noexcept { return pressed; }

    private:
        bool send (juce::Point<int> screenPosition, bool buttonDown);

        juce::Component::SafePointer<juce::Component> window;
        juce::Point<int> position;
        juce::int64 lastTime = 0;
        bool pressed = false;

        JUCE_DECLARE_NON_COPYABLE (PeerMouse)
    };
} // namespace kalvor::testsupport
