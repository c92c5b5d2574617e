#pragma once

/** Native windows that the framework does not place by itself.

    An embedded plug-in editor lives in a native child window of the studio's window; it is
    moved over the visible part of its scrolling area without the framework knowing, so the
    move must not disturb anything else the window system keeps about it.

    A box or dialog belongs in front of the window that opened it; the framework opens its
    windows as unrelated top-level windows, which a window manager may put anywhere.
*/
namespace kalvor::studio::platform
{
    /** Moves a native child window to a position inside its parent window, in physical
        pixels, keeping its size and its place among its siblings and leaving activation
        and keyboard focus alone. The window is what juce::ComponentPeer::getNativeHandle
        gives. Message thread. Returns false when there is no window or no window system. */
    bool moveChildWindow (void* nativeWindow, int x, int y);

    /** Shows a top-level window in front of another and asks the window system to keep it
        there, as a dialog stays in front of the window that opened it: the window becomes
        the other's transient (owned window) and is raised above it. Without an owner it is
        only raised. Both are what juce::ComponentPeer::getNativeHandle gives. Message
        thread. Returns false when there is no window or no window system. */
    bool keepInFrontOf (void* nativeWindow, void* ownerWindow);

    /** Whether a top-level window is shown above another, both what
        juce::ComponentPeer::getNativeHandle gives. False when either is missing or they are
        not both on screen. Message thread. */
    bool isInFrontOf (void* nativeWindow, void* otherWindow);
} // namespace kalvor::studio::platform
