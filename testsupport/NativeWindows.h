#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The X windows behind this process's components, read through the framework's own
    display connection after it has sent everything it queued. Handles are what
    juce::ComponentPeer::getNativeHandle gives. */
namespace kalvor::testsupport
{
    /** A window's place inside its parent window and its size, in physical pixels. */
    struct NativeWindowGeometry
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool mapped = false;
    };

    std::optional<NativeWindowGeometry> nativeWindowGeometry (void* window);

    /** The window's parent window; null when it cannot be read. */
    void* nativeParentWindow (void* window);

    /** The window's child windows, bottom-most first. */
    std::vector<void*> nativeChildWindows (void* window);

    /** The window this window is a transient of (WM_TRANSIENT_FOR); null when none. */
    void* nativeTransientFor (void* window);

    /** True when both windows share a parent window and the first is stacked above the
        second. */
    bool isNativeWindowAbove (void* upper, void* lower);

    /** The window that has the keyboard focus. */
    void* nativeFocusWindow();

    /** What the window shows on the display now, its child windows (a hosted plug-in's
        editor) included; an invalid image when it cannot be read. */
    juce::Image grabNativeWindow (void* window);
} // namespace kalvor::testsupport
