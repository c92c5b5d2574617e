// The same questions asked of the system's own windows (HWNDs) on Windows.
#include "testsupport/NativeWindows.h"

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace kalvor::testsupport
{
    namespace
    {
        HWND toWindow (void* handle) { return static_cast<HWND> (handle); }
    } // namespace

    std::optional<NativeWindowGeometry> nativeWindowGeometry (void* window)
    {
        RECT bounds {};

        if (window == nullptr || ! ::GetWindowRect (toWindow (window), &bounds))
            return {};

        // Relative to the parent's client area, as X reports a child's place.
        POINT topLeft { bounds.left, bounds.top };

        if (auto* parent = ::GetAncestor (toWindow (window), GA_PARENT); parent != nullptr && parent != ::GetDesktopWindow())
            ::ScreenToClient (parent, &topLeft);

        return NativeWindowGeometry { static_cast<int> (topLeft.x), static_cast<int> (topLeft.y), static_cast<int> (bounds.right - bounds.left), static_cast<int> (bounds.bottom - bounds.top), ::IsWindowVisible (toWindow (window)) != FALSE };
    }

    void* nativeParentWindow (void* window)
    {
        return window != nullptr ? ::GetAncestor (toWindow (window), GA_PARENT) : nullptr;
    }

    std::vector<void*> nativeChildWindows (void* window)
    {
        // The system lists them top-most first.
        std::vector<void*> children;

        for (auto* child = ::GetWindow (toWindow (window), GW_CHILD); child != nullptr; child = ::GetWindow (child, GW_HWNDNEXT))
            children.push_back (child);

        std::reverse (children.begin(), children.end());
        return children;
    }

    void* nativeTransientFor (void* window)
    {
        return window != nullptr ? ::GetWindow (toWindow (window), GW_OWNER) : nullptr;
    }

    bool isNativeWindowAbove (void* upper, void* lower)
    {
        if (upper == nullptr || lower == nullptr || nativeParentWindow (upper) != nativeParentWindow (lower))
            return false;

        for (auto* below = ::GetWindow (toWindow (upper), GW_HWNDNEXT); below != nullptr; below = ::GetWindow (below, GW_HWNDNEXT))
            if (below == toWindow (lower))
                return true;

        return false;
    }

    void* nativeFocusWindow()
    {
        return ::GetFocus();
    }

    juce::Image grabNativeWindow (void* window)
    {
        const auto geometry = nativeWindowGeometry (window);

        if (! geometry || ! geometry->mapped || geometry->width <= 0 || geometry->height <= 0)
            return {};

        auto* screen = ::GetDC (nullptr);
        auto* memory = ::CreateCompatibleDC (screen);
        auto* bitmap = ::CreateCompatibleBitmap (screen, geometry->width, geometry->height);
        auto* previous = ::SelectObject (memory, bitmap);
        juce::Image image;

        if (::PrintWindow (toWindow (window), memory, 0))
        {
            image = juce::Image (juce::Image::RGB, geometry->width, geometry->height, false);

            for (int y = 0; y < geometry->height; ++y)
            {
                for (int x = 0; x < geometry->width; ++x)
                {
                    const auto pixel = ::GetPixel (memory, x, y);
                    image.setPixelAt (x, y, juce::Colour (GetRValue (pixel), GetGValue (pixel), GetBValue (pixel)));
                }
            }
        }

        ::SelectObject (memory, previous);
        ::DeleteObject (bitmap);
        ::DeleteDC (memory);
        ::ReleaseDC (nullptr, screen);
        return image;
    }
} // namespace kalvor::testsupport
