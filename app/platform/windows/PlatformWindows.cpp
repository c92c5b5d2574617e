#include "app/platform/PlatformWindows.h"

#include <juce_events/juce_events.h>
#include <windows.h>

namespace kalvor::studio::platform
{
    bool moveChildWindow (void* nativeWindow, int x, int y)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (nativeWindow == nullptr)
            return false;

        // The position only: no resize, no restacking, no activation.
        return ::SetWindowPos (static_cast<HWND> (nativeWindow), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE)
               != 0;
    }

    bool keepInFrontOf (void* nativeWindow, void* ownerWindow)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (nativeWindow == nullptr)
            return false;

        const auto window = static_cast<HWND> (nativeWindow);

        // An owned window always stays above its owner; without an owner it is only raised.
        if (ownerWindow != nullptr && ownerWindow != nativeWindow)
            ::SetWindowLongPtrW (window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR> (ownerWindow));

        return ::SetWindowPos (window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE) != 0;
    }

    bool isInFrontOf (void* nativeWindow, void* otherWindow)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (nativeWindow == nullptr || otherWindow == nullptr || nativeWindow == otherWindow)
            return false;

        // Top-level windows are listed front-most first.
        for (auto* below = ::GetWindow (static_cast<HWND> (nativeWindow), GW_HWNDNEXT); below != nullptr; below = ::GetWindow (below, GW_HWNDNEXT))
            if (below == static_cast<HWND> (otherWindow))
                return true;

        return false;
    }
} // namespace kalvor::studio::platform
