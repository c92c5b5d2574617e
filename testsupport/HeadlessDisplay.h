#pragma once

namespace kalvor::testsupport
{
    /** Makes a bare X server (Xvfb without a window manager) fit for JUCE windows.

    JUCE 7 looks up the window-manager atoms (WM_PROTOCOLS and friends) without
    creating them and then sets a property named by a missing atom, which a server
    that never ran a window manager answers with BadAtom, ending the process. This
    creates the atoms before JUCE opens its display. Call it in a test before the
    first window is made; later calls do nothing.
*/
    void prepareDisplayForWindows();
} // namespace kalvor::testsupport
