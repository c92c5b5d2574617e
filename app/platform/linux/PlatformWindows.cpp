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
    } // namespace

    bool moveChildWindow (void* nativeWindow, int x, int y)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto* display = displayOf (nativeWindow);

        if (display == nullptr)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;

        // XMoveWindow changes the position only: no resize, no restacking, no focus.
        ::XMoveWindow (display, static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindow)), x, y);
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
        const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (nativeWindow));

        // A window manager keeps a transient above the window it belongs to, whatever
        // else is raised; without one, the raise alone puts it on top.
        if (ownerWindow != nullptr && ownerWindow != nativeWindow)
            ::XSetTransientForHint (display, window, static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (ownerWindow)));

        ::XRaiseWindow (display, window);
        ::XFlush (display);
        return true;
    }
} // namespace kalvor::studio::platform
