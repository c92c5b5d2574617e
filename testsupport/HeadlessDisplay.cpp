#include "testsupport/HeadlessDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// After JUCE: Xlib's macros (None, KeyPress, Bool...) would break JUCE's headers.
#include <X11/Xlib.h>

namespace kalvor::testsupport
{
    void prepareDisplayForWindows()
    {
        static bool prepared = false;

        if (prepared)
            return;

        prepared = true;
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);

        XSync (display, False);

        // JUCE reads the atoms when it opens its own connection. Ours stays open until
        // then: a server whose last client leaves resets and forgets its atoms.
        juce::Desktop::getInstance().getDisplays();
        XCloseDisplay (display);
    }
} // namespace kalvor::testsupport
