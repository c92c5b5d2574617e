#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::pluginhost
{
    /** The handle at the left of a capture table's row or group: six dots, brighter under
        the mouse and dimmed while disabled, with the dragging-hand cursor. Each table's
        grip adds what a press, a move and a release on it do. */
    class RowDragGrip : public juce::Component,
                        public juce::SettableTooltipClient
    {
    public:
        RowDragGrip();

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowDragGrip)
    };
} // namespace kalvor::pluginhost
