#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** A one-line text property row that hands every edit to a handler. It keeps the text
    itself; the edited value only fills it at the start. Message thread only. */
class TextPropertyWithLambda : public juce::TextPropertyComponent
{
public:
    /** A row named propertyName whose editor refers to valueToEdit. */
    TextPropertyWithLambda (const juce::Value& valueToEdit,
                            const juce::String& propertyName,
                            std::function<void (const juce::String&)> onChange);

    /** Logs the text, keeps it and hands it to the handler. */
    void setText (const juce::String& newText) override;

    /** The text last set. */
    juce::String getText() const override { return text; }

private:
    std::function<void (const juce::String&)> onChange;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPropertyWithLambda)
};
