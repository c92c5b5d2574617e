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

    /** Notes 0 to 127 in order with the names the instance gives them on MIDI channel 1
        (readVst3NoteNames), trimmed. A query the plug-in fails throws std::runtime_error. */
    std::vector<MidiNoteName> readPluginMidiNoteNames (juce::AudioPluginInstance& instance);
} // namespace kalvor::pluginhost
