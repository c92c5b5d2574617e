#include "app/FrontWindowKeeper.h"

#include "app/platform/PlatformWindows.h"

#include <algorithm>

namespace kalvor::studio
{
    namespace
    {
        constexpr int watchIntervalMs = 100;

        /** The native window of a top-level window on screen; null for anything else. */
        void* nativeWindowOf (juce::Component* window)
        {
            if (window == nullptr || ! window->isOnDesktop() || ! window->isVisible())
                return nullptr;

            auto* peer = window->getPeer();
            return peer != nullptr ? peer->getNativeHandle() : nullptr;
        }
    } // namespace

    FrontWindowKeeper::FrontWindowKeeper (juce::Component& window)
        : studioWindow (&window)
    {
        startTimer (watchIntervalMs);
    }

    FrontWindowKeeper::~FrontWindowKeeper()
    {
        stopTimer();
    }

    void FrontWindowKeeper::timerCallback()
    {
        placeModalWindows();
    }

    bool FrontWindowKeeper::isPlaced (juce::Component& window, void* nativeWindow, void* owner) const
    {
        return std::any_of (placed.begin(), placed.end(), [&] (const Placed& entry)
                            { return entry.window == &window && entry.nativeWindow == nativeWindow && entry.owner == owner; });
    }

    void FrontWindowKeeper::placeModalWindows()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        placed.erase (std::remove_if (placed.begin(), placed.end(), [] (const Placed& entry)
                                      { return entry.window == nullptr; }),
                      placed.end());

        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modal == nullptr)
            return;

        void* beneath = studioWindow != nullptr ? nativeWindowOf (studioWindow->getTopLevelComponent()) : nullptr;
        juce::Component* foremost = nullptr;
        auto foremostIsNew = false;

        // From the oldest modal window to the newest, each in front of the one before it.
        for (int index = modal->getNumModalComponents(); --index >= 0;)
        {
            auto* component = modal->getModalComponent (index);
            auto* window = component != nullptr ? component->getTopLevelComponent() : nullptr;
            auto* native = dynamic_cast<juce::TopLevelWindow*> (window) != nullptr ? nativeWindowOf (window) : nullptr;

            // A component shown modally inside a window (a label's editor) has no window of its own.
            if (native == nullptr || native == beneath)
                continue;

            const auto isNew = ! isPlaced (*window, native, beneath);

            if (isNew)
            {
                platform::keepInFrontOf (native, beneath);

                placed.erase (std::remove_if (placed.begin(), placed.end(), [window] (const Placed& entry)
                                              { return entry.window == window; }),
                              placed.end());
                placed.push_back ({ window, native, beneath });
            }
            else if (beneath != nullptr && ! platform::isInFrontOf (native, beneath))
            {
                // Put behind the window it belongs to since it was placed: raised again,
                // leaving the focus where it is.
                platform::keepInFrontOf (native, beneath);
            }

            foremost = window;
            foremostIsNew = isNew;
            beneath = native;
        }

        // The box the user must answer takes the keyboard and is drawn anew, wherever it
        // was when it appeared.
        if (foremost != nullptr && foremostIsNew)
        {
            foremost->toFront (true);
            foremost->repaint();
        }
    }
} // namespace kalvor::studio
