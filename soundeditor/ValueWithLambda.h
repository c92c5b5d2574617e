#pragma once

#include <functional>
#include <juce_data_structures/juce_data_structures.h>

/** A juce::Value with a handler: onChange runs with the value whenever it changes (the
    framework reports changes asynchronously). Message thread only. */
class ValueWithLambda : public juce::Value::Listener
{
public:
    ValueWithLambda() { value.addListener (this); }
    ~ValueWithLambda() override { value.removeListener (this); }

    void valueChanged (juce::Value& changed) override
    {
        if (onChange)
            onChange (changed);
    }

    /** Runs on every change; may be empty. */
    std::function<void (const juce::Value&)> onChange;

    /** The value a control refers to. */
    juce::Value value;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueWithLambda)
};
