#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kalvor::pluginhost
{
    /** The names a hosted plug-in gives MIDI notes 0 to 127 on channel 1, as it gives them;
        empty where it names none.

        A VST3 plug-in names its notes through its edit controller's unit information: the
        program list of the unit that channel 1 of its first event input plays, at the
        program selected there. The framework hands a host only the plug-in's component, so
        where the component does not answer for the unit information itself, the names come
        from an edit controller of our own made beside the framework's and given the
        component's state (SeparateVst3Controller). A plug-in whose controller cannot be
        made that way names no note, nor does any other format.

        A query the plug-in answers with an error throws std::runtime_error with a sentence
        saying which. Message thread. */
    std::array<juce::String, 128> readVst3NoteNames (juce::AudioPluginInstance& instance);
} // namespace kalvor::pluginhost
