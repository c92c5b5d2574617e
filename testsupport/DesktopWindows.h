#pragma once

#include "testsupport/TestTimeouts.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/** The windows of other processes on the test display, seen and handled as a user's
    desktop would: found by title, closed through the window manager's close request. On
    Windows the desktop's top-level windows, closed with WM_CLOSE; the X11 details below
    are Linux's.

    The display is read with Xlib in this process, with X protocol errors let pass: test
    programs running side by side open and close windows on the same display all the
    time, and a window that goes while it is being looked at must not end the search
    (as it does for xdotool, which then reports no window at all and so makes a window
    that is still open look closed). */
namespace kalvor::testsupport
{
    /** The ids of the windows whose title is exactly the given text, in stacking order
        from the bottom up; with a process id, only those of that process (by the
        _NET_WM_PID that JUCE gives its windows), since test programs running side by side
        share the test display. */
    std::vector<unsigned long> findWindowsTitled (const std::string& title, int processId = 0);

    /** A window's size in pixels; empty when it cannot be read (it is gone). */
    struct WindowSize
    {
        int width = 0;
        int height = 0;
    };
    std::optional<WindowSize> getWindowSize (unsigned long windowId);

    /** True when the first window is shown in front of the second: the top-level window
        holding it comes later in the display's stacking order. False when either is gone
        or they share their top-level window. */
    bool isStackedAbove (unsigned long upperWindowId, unsigned long lowerWindowId);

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

    /** Waits until a window of that title (of that process, unless 0) exists and returns
        its id; 0 when the deadline (scaled by timeoutFactor()) passes first. */
    unsigned long waitForWindowTitled (const std::string& title, int processId, std::chrono::milliseconds timeout = defaultTimeout);

    /** Asks every window of that title (of that process, unless 0) to close, as its close
        button would, until the condition holds; returns the condition's last answer. The
        framework may replace a window's X window while it sets itself up (a new style, a
        title bar of the system's own), so the request is repeated with the windows found
        at each try. */
    bool closeWindowsUntil (const std::string& title, int processId, const std::function<bool()>& condition, std::chrono::milliseconds timeout = defaultTimeout);

} // namespace kalvor::testsupport
