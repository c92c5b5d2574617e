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
        // HWND is a pointer type, so the handle converts directly.
        HWND toWindow (void* handle) { return static_cast<HWND> (handle); }
    } // namespace

    // GetWindowRect gives the whole window in screen coordinates, frame included, and width and
    // height come from it. mapped is IsWindowVisible, which is true only when the window and its
    // ancestors have the visible style.
    std::optional<NativeWindowGeometry> nativeWindowGeometry (void* window)
    {
        RECT bounds {};

        if (window == nullptr || ! ::GetWindowRect (toWindow (window), &bounds))
            return {};

        // Relative to the parent's client area, as X reports a child's place.
        POINT topLeft { bounds.left, bounds.top };

        // A top-level window's parent is the desktop window, so its place stays in screen
        // coordinates; a child's is moved into its parent's client coordinates.
        if (auto* parent = ::GetAncestor (toWindow (window), GA_PARENT); parent != nullptr && parent != ::GetDesktopWindow())
            ::ScreenToClient (parent, &topLeft);

        return NativeWindowGeometry { static_cast<int> (topLeft.x), static_cast<int> (topLeft.y), static_cast<int> (bounds.right - bounds.left), static_cast<int> (bounds.bottom - bounds.top), ::IsWindowVisible (toWindow (window)) != FALSE };
    }

    void* nativeParentWindow (void* window)
    {
        // For a top-level window GA_PARENT gives the desktop window, so two top-level windows
        // count as sharing a parent.
        return window != nullptr ? ::GetAncestor (toWindow (window), GA_PARENT) : nullptr;
    }

    std::vector<void*> nativeChildWindows (void* window)
    {
        // The system lists them top-most first.
        std::vector<void*> children;

        // GW_CHILD gives the child at the top of the Z order, and each GW_HWNDNEXT gives the next
        // one below it.
        for (auto* child = ::GetWindow (toWindow (window), GW_CHILD); child != nullptr; child = ::GetWindow (child, GW_HWNDNEXT))
            children.push_back (child);

        // Reversed to bottom-most first, the order the X version gives, so callers compare indices
        // the same way on both systems.
        std::reverse (children.begin(), children.end());
        return children;
    }

    void* nativeTransientFor (void* window)
    {
        // The owner window plays the part of X's transient-for; an unowned window gives null.
        return window != nullptr ? ::GetWindow (toWindow (window), GW_OWNER) : nullptr;
    }

    bool isNativeWindowAbove (void* upper, void* lower)
    {
        if (upper == nullptr || lower == nullptr || nativeParentWindow (upper) != nativeParentWindow (lower))
            return false;

        // Walks down the Z order from upper; meeting lower means upper is stacked above it. When
        // upper is the bottom-most sibling the walk ends at once and answers false.
        for (auto* below = ::GetWindow (toWindow (upper), GW_HWNDNEXT); below != nullptr; below = ::GetWindow (below, GW_HWNDNEXT))
            if (below == toWindow (lower))
                return true;

        return false;
    }

    void* nativeFocusWindow()
    {
        // GetFocus answers for the calling thread's message queue, so a focused window of another
        // thread reads as null.
        return ::GetFocus();
    }

    juce::Image grabNativeWindow (void* window)
    {
        RECT client {};

        if (window == nullptr || ! ::IsWindowVisible (toWindow (window)) || ! ::GetClientRect (toWindow (window), &client))
            return {};

        // The client rectangle starts at 0, 0, so its right and bottom are the width and height.
        const auto width = static_cast<int> (client.right);
        const auto height = static_cast<int> (client.bottom);

        if (width <= 0 || height <= 0)
            return {};

        // The pixels the window's device context holds, which is what the display shows of
        // it (its child windows drawn into it). PrintWindow would ask the window to paint
        // itself afresh instead, which the framework's windows do not answer.
        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height; // top row first
        format.bmiHeader.biPlanes = 1;
        // With 32 bits and BI_RGB each pixel is stored as blue, green, red and an unused byte,
        // which is why the loop below reads bytes 2, 1 and 0.
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;

        auto* source = ::GetDC (toWindow (window));
        auto* memory = ::CreateCompatibleDC (source);
        void* bits = nullptr;
        auto* bitmap = ::CreateDIBSection (memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        juce::Image image;

        if (bitmap != nullptr)
        {
            // The bitmap must be selected into the memory context for BitBlt to draw into it. The
            // previous object is kept so it can be restored before the bitmap is deleted.
            auto* previous = ::SelectObject (memory, bitmap);

            if (::BitBlt (memory, 0, 0, width, height, source, 0, 0, SRCCOPY))
            {
                ::GdiFlush();
                // The GdiFlush above makes GDI finish writing the section before its bits are read
                // directly.
                image = juce::Image (juce::Image::RGB, width, height, false);
                const auto* pixel = static_cast<const juce::uint8*> (bits);

                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x, pixel += 4)
                        image.setPixelAt (x, y, juce::Colour (pixel[2], pixel[1], pixel[0]));
            }

            ::SelectObject (memory, previous);
            ::DeleteObject (bitmap);
        }

        ::DeleteDC (memory);
        ::ReleaseDC (toWindow (window), source);
        // When the bitmap cannot be made or BitBlt fails, the image stays default-constructed,
        // which is invalid.
        return image;
    }
} // namespace kalvor::testsupport
