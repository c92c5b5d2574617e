#include "testsupport/PeerMouse.h"

#include "testsupport/MessageLoop.h"

namespace kalvor::testsupport
{
    PeerMouse::PeerMouse (juce::Component& windowToUse)
        : window (&windowToUse)
    {
    }

    PeerMouse::~PeerMouse()
    {
        // A test that stops half-way leaves no button held for the next one.
        if (pressed && ! release (position))
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    }

    bool PeerMouse::press (juce::Point<int> screenPosition)
    {
        return send (screenPosition, true);
    }

    bool PeerMouse::moveTo (juce::Point<int> target, int steps)
    {
        const auto from = position;
        steps = juce::jmax (1, steps);

        for (int step = 1; step <= steps; ++step)
            if (! deliverPostedMessages() || ! send (from + (target - from) * step / steps, pressed))
                return false;

        return true;
    }

    bool PeerMouse::release (juce::Point<int> screenPosition)
    {
        return send (screenPosition, false);
    }

    bool PeerMouse::send (juce::Point<int> screenPosition, bool buttonDown)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        if (peer == nullptr)
            return false;

        // The X11 peer keeps the button state here on a real press: with the button down it
        // ignores crossing events, and components asking for the current modifiers agree
        // with the events they receive.
        const auto buttons = buttonDown ? juce::ModifierKeys::leftButtonModifier : 0;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons);

        // Event times never run backwards, so that a press and its release are never seen
        // out of order by double-click and long-press detection.
        lastTime = juce::jmax (lastTime + 1, juce::Time::currentTimeMillis());
        position = screenPosition;
        pressed = buttonDown;

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (screenPosition.toFloat()),
                                juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                lastTime);
        return true;
    }
} // namespace kalvor::testsupport
