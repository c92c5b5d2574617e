#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** A slider property row that keeps its value itself and hands every move to a handler.
    The mouse wheel does not move it, so scrolling the panel never changes a setting.
    Message thread only. */
class DemoSliderPropertyComponent : public juce::SliderPropertyComponent
{
public:
    /** A row named name over minimum..maximum in steps of interval, showing initialValue. */
    DemoSliderPropertyComponent (const juce::String& name,
                                 double minimum,
                                 double maximum,
                                 double interval,
                                 double initialValue,
                                 std::function<void (double)> onChange);

    /** Only keeps the value. */
    void setValue (double newValue) override { value = newValue; }

    double getValue() const override { return value; }

    /** The row's slider. */
    juce::Slider& getSlider() noexcept { return slider; }

private:
    std::function<void (double)> onChange;
    double value = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoSliderPropertyComponent)
};
