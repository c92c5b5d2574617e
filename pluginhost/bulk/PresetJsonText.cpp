/*
 * Converts between preset values and their JSON text. Writing sets "\n" line ends on the stream,
 * so the text does not take the stream's default line ending.
 */
#include "pluginhost/bulk/PresetJsonText.h"

#include "app/JuceJsonParsing.h"

namespace kalvor::pluginhost
{
    juce::String presetJsonText (const juce::var& value)
    {
        juce::MemoryOutputStream stream;
        stream.setNewLineString ("\n");
        juce::JSON::writeToStream (stream, value);
        return stream.toUTF8();
    }

    juce::Result parsePresetJsonText (const juce::String& text, juce::var& result)
    {
        return studio::parseJsonReadingWideIntegersAsReals (text, result, presetJsonDepthLimit);
    }
} // namespace kalvor::pluginhost
