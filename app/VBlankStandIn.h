#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace kalvor::studio
{
    /** Repaints the studio's windows where the display's vertical blank never comes.

        The framework's Windows windows collect the areas to repaint and hand them to the
        system only when the display adapter reports a vertical blank (DXGI's
        WaitForVBlank). Where none arrives (Wine has that call as a stub; some virtual
        machines and remote sessions have no adapter that reports one) a window keeps its
        first picture until the system itself asks it to paint: a scan's list, a capture's
        progress and typed names would not show. This watches every window's vertical
        blanks and, for a window that has had none for a while, hands its collected repaints
        to the system itself at about the display's pace. Windows whose vertical blanks
        arrive are left to them. The application holds one for its whole run. Message
        thread only. */
    class VBlankStandIn : private juce::Timer
    {
    public:
        VBlankStandIn();
        ~VBlankStandIn() override;

    private:
        struct Watch;

        void timerCallback() override;

        /** One watch for each window, by its peer's unique ID (never reused in a run). */
        std::map<juce::uint32, std::unique_ptr<Watch>> watches;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBlankStandIn)
    };
} // namespace kalvor::studio
