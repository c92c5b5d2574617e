#pragma once

#include <juce_core/juce_core.h>

namespace kalvor::pluginhost
{
    /** The deepest nesting a preset file or the remembered profile list is read with; a
        preset uses four levels. Deeper text is refused before the framework's parser,
        which recurses once per level, ever sees it. */
    inline constexpr int presetJsonDepthLimit = 32;

    /** The value as the framework writes JSON (several lines, its own number forms), with
        "\n" line ends. */
    juce::String presetJsonText (const juce::var& value);

    /** Parses preset or profile-list text with the framework's parser: text nested deeper
        than presetJsonDepthLimit fails, and integers too wide for 64 bits are read as
        reals, never as wrapped integers. */
    juce::Result parsePresetJsonText (const juce::String& text, juce::var& result);
} // namespace kalvor::pluginhost
