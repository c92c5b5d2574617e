/*
 * Builds the lists of the 128 MIDI notes shown to the user, with or without names read from a
 * plug-in, and turns each entry into a label.
 */
#include "pluginhost/screens/MidiNoteName.h"

#include "pluginhost/screens/Vst3NoteNames.h"

namespace kalvor::pluginhost
{
    juce::String MidiNoteName::getLabel() const
    {
        auto label = juce::String (note);

        if (name.isNotEmpty())
            label << " " << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) << " " << name;

        return label;
    }

    std::vector<MidiNoteName> defaultMidiNoteNames()
    {
        std::vector<MidiNoteName> names;
        names.reserve (128);

        for (int note = 0; note < 128; ++note)
            names.push_back ({ note, {} });

        return names;
    }

    std::vector<MidiNoteName> readPluginMidiNoteNames (juce::AudioPluginInstance& instance)
    {
        auto names = defaultMidiNoteNames();
        const auto given = readVst3NoteNames (instance);

        // The list is indexed by note number, so the list returned by readVst3NoteNames must hold
        // at least 128 entries.
        for (auto& entry : names)
            entry.name = given[static_cast<std::size_t> (entry.note)].trim();

        return names;
    }
} // namespace kalvor::pluginhost
