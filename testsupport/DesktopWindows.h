#pragma once

#include <optional>
#include <string>
#include <vector>

/** The X11 windows of other processes on the test display, seen and handled as a user's
    desktop would: found by title with xdotool, closed through the window manager's
    close request. */
namespace kalvor::testsupport
{
    /** The ids of the windows whose title is exactly the given text. */
    std::vector<unsigned long> findWindowsTitled (const std::string& title);

    /** A window's size in pixels as xdotool reports it; empty when it cannot be read. */
    struct WindowSize
    {
        int width = 0;
        int height = 0;
    };
    std::optional<WindowSize> getWindowSize (unsigned long windowId);

    /** Sends the window the close request that a title bar's close button sends
        (WM_DELETE_WINDOW). Returns false when the display cannot be opened. */
    bool requestWindowClose (unsigned long windowId);

    /** Lets X protocol errors pass instead of ending the process, as they pass in the
        studio itself: JUCE installs such a handler only in a standalone application, and
        under Xvfb without a window manager some window properties name atoms that do
        not exist. */
    void ignoreXErrors();
} // namespace kalvor::testsupport
