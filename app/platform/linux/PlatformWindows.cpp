#include "app/platform/PlatformWindows.h"

// The framework's own X display connection and lock: a move sent on another connection
// could reach the server before a resize the framework has queued but not yet flushed,
// and the framework's resize would then put the window back where it was.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::studio::platform
{
    namespace
    {
        /** The framework's display connection, or null when there is no window or no
            window system to move it in. */
        ::Display* displayOf (void* nativeWindow)
        {
            if (nativeWindow == nullptr)
                return nullptr;

            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            if (windowSystem == nullptr || ! windowSystem->isX11Available())
                return nullptr;

            return windowSystem->getDisplay();
        }

        ::Window toWindow (void* nativeWindow)
        {
            return static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindow));
        }

        /** The root's child that holds a window: the window itself, or the frame a window
            manager put it in. None when the window is gone. */
        ::Window topLevelOf (::Display* display, ::Window window)
        {
            for (;;)
            {
                ::Window root {}, parent {};
                ::Window* children = nullptr;
                unsigned int count = 0;

                if (::XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                    return None;

                if (children != nullptr)
                    ::XFree (children);

                if (parent == root || parent == None)
                    return window;

                window = parent;
            }
        }
    } // namespace

    bool moveChildWindow (void* nativeWindow, int x, int y)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* display = displayOf (nativeWindow);

        if (display == nullptr)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;

        // XMoveWindow changes the position only: no resize, no restacking, no focus.
        ::XMoveWindow (display, toWindow (nativeWindow), x, y);
        ::XFlush (display);
        return true;
    }

    bool keepInFrontOf (void* nativeWindow, void* ownerWindow)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* display = displayOf (nativeWindow);

        if (display == nullptr)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto window = toWindow (nativeWindow);

        // A window manager keeps a transient above the window it belongs to, whatever
        // else is raised; without one, the raise alone puts it on top.
        if (ownerWindow != nullptr && ownerWindow != nativeWindow)
            ::XSetTransientForHint (display, window, toWindow (ownerWindow));

        ::XRaiseWindow (display, window);
        ::XFlush (display);
        return true;
    }

    bool isInFrontOf (void* nativeWindow, void* otherWindow)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* display = displayOf (nativeWindow);

        if (display == nullptr || otherWindow == nullptr)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto upper = topLevelOf (display, toWindow (nativeWindow));
        const auto lower = topLevelOf (display, toWindow (otherWindow));

        if (upper == None || lower == None || upper == lower)
            return false;

        // The root lists its children bottom-most first.
        ::Window root {}, parent {};
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (::XQueryTree (display, ::XDefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return false;

        int upperAt = -1, lowerAt = -1;

        for (unsigned int i = 0; i < count; ++i)
        {
            if (children[i] == upper)
                upperAt = (int) i;
            else if (children[i] == lower)
                lowerAt = (int) i;
        }

        if (children != nullptr)
            ::XFree (children);

        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }
} // namespace kalvor::studio::platform
