#pragma once

/** Native windows that the framework does not place by itself.

    An embedded plug-in editor lives in a native child window of the studio's window; it is
    moved over the visible part of its scrolling area without the framework knowing, so the
    move must not disturb anything else the window system keeps about it.
*/
namespace kalvor::studio::platform
{
    /** Moves a native child window to a position inside its parent window, in physical
        pixels, keeping its size and its place among its siblings and leaving activation
        and keyboard focus alone. The window is what juce::ComponentPeer::getNativeHandle
        gives. Message thread. Returns false when there is no window or no window system. */
    bool moveChildWindow (void* nativeWindow, int x, int y);
} // namespace kalvor::studio::platform
