#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small level bar: vertical in the track headers, horizontal in the capture pages'
    output rows. It shows a level it is given and measures nothing. Hidden until the first
    level arrives; clicks pass through it. */
class VuMeterComponent : public juce::Component
{
public:
    /** Bar growing from the left edge. */
    static constexpr int horizontal = 0;
    /** Bar growing from the bottom edge. */
    static constexpr int vertical = 1;

    /** A meter of the given orientation (horizontal or vertical) at level 0. */
    explicit VuMeterComponent (int orientation);

    /** Shows a linear gain on a -60..0 dB scale; repaints only when the shown level moves by
        0.01 or more, or when the meter was hidden. */
    void setLevel (float gain);

    /** The shown level, 0 (-60 dB or less) to 1 (0 dB). */
    float getLevel() const noexcept { return level; }

    void paint (juce::Graphics& g) override;

private:
    int orientation = horizontal;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeterComponent)
};
