/*
 * A text property row that keeps its own copy of the text and passes every edit to an optional
 * handler.
 */
#include "soundeditor/TextPropertyWithLambda.h"

#include "app/Logging.h"

// The editor allows up to 1000 characters on a single line; the text is read from the value only
// once.
TextPropertyWithLambda::TextPropertyWithLambda (const juce::Value& valueToEdit,
                                                const juce::String& propertyName,
                                                std::function<void (const juce::String&)> handler)
    : juce::TextPropertyComponent (valueToEdit, propertyName, 1000, false),
      onChange (std::move (handler)),
      text (valueToEdit.toString())
{
}

void TextPropertyWithLambda::setText (const juce::String& newText)
{
    studiolog::debug ("text property: {}", newText.toStdString());
    text = newText;

    // If no handler was given, the text is only stored.
    if (onChange)
        onChange (newText);
}
