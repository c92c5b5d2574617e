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

    /** Makes sure the atoms that a window manager brings along exist on the test display
        (WM_PROTOCOLS, WM_DELETE_WINDOW, _NET_WM_STATE, ...), and keeps a connection open
        so that the display keeps them. JUCE looks them up only if they exist when a
        process starts; on a bare Xvfb they don't, and its windows then ignore close
        requests. Call before starting the program under test. */
    void provideWindowManagerAtoms();

    /** Sends the window the close request that a title bar's close button sends
        (WM_DELETE_WINDOW). Returns false when the display cannot be opened. */
    bool requestWindowClose (unsigned long windowId);

    /** Lets X protocol errors pass instead of ending the process, as they pass in the
        studio itself: JUCE installs such a handler only in a standalone application, and
        under Xvfb without a window manager some window properties name atoms that do
        not exist. */
    void ignoreXErrors();
} // namespace kalvor::testsupport
