#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kalvor::pluginhost
{
    /** One item of a MIDI note list: the note number and the plug-in's name for it. */
    struct MidiNoteName
    {
        int note = 0; // 0..127
        juce::String name; // trimmed; empty when the plug-in gives none

        /** The number, followed by " — " and the name when there is one. */
        juce::String getLabel() const;
    };

    /** Notes 0 to 127 in order, none named. */
    std::vector<MidiNoteName> defaultMidiNoteNames();

    /** Notes 0 to 127 in order with the names the instance gives them on MIDI channel 1.
        What the plug-in throws reaches the caller. The framework this build stands on has
        no note-name query for hosted instances, so every name stays empty here. */
    std::vector<MidiNoteName> readPluginMidiNoteNames (juce::AudioPluginInstance& instance);
} // namespace kalvor::pluginhost
