/*
 * A slider row that holds its own value. The constructor shows initialValue without notifying,
 * turns off wheel scrolling, and on every slider move copies the slider's value into value and
 * then passes it to the handler.
 */
#include "soundeditor/DemoSliderPropertyComponent.h"

DemoSliderPropertyComponent::DemoSliderPropertyComponent (const juce::String& name,
                                                          double minimum,
                                                          double maximum,
                                                          double interval,
                                                          double initialValue,
                                                          std::function<void (double)> handler)
    : juce::SliderPropertyComponent (name, minimum, maximum, interval, 1.0),
      onChange (std::move (handler)),
      value (initialValue)
{
    // dontSendNotification keeps the handler from being called during construction.
    slider.setValue (initialValue, juce::dontSendNotification);
    slider.setScrollWheelEnabled (false);
    slider.onValueChange = [this]
    {
        value = slider.getValue();

        if (onChange)
            onChange (value);
    };
}
