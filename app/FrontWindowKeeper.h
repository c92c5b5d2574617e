#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvor::studio
{
    /** Keeps every box and dialog shown modally in this process in front of the window that
        opened it: the modal window shown before it or, for the first, the studio's own
        window (the top-level window of the component given). That covers the framework's
        own boxes too, such as those of a plug-in scan, which open as unrelated windows a
        window manager may place anywhere, behind the picker that started them included.

        Each window is placed once it is on screen: it becomes the transient of the window
        beneath it, is raised above it, and the foremost one is made the active window and
        redrawn. A placed window found behind the window it belongs to is raised again: on
        X11 the framework restacks its modal windows whenever one closes or a window they
        block takes the focus, and puts each older one above the newer. The modal windows
        are looked at ten times a second and on request. Message thread only. */
    class FrontWindowKeeper : private juce::Timer
    {
    public:
        /** Starts watching; `studioWindow` (a window or its content) is the window the
            first box belongs to. */
        explicit FrontWindowKeeper (juce::Component& studioWindow);
        ~FrontWindowKeeper() override;

        /** Places the modal windows that are new, or have a new native window, now. */
        void placeModalWindows();

    private:
        struct Placed
        {
            juce::Component::SafePointer<juce::Component> window;
            void* nativeWindow = nullptr;
            void* owner = nullptr;
        };

        void timerCallback() override;
        bool isPlaced (juce::Component& window, void* nativeWindow, void* owner) const;

        juce::Component::SafePointer<juce::Component> studioWindow;
        std::vector<Placed> placed;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontWindowKeeper)
    };
} // namespace kalvor::studio
