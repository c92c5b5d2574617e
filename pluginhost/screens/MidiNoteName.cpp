#include "pluginhost/screens/MidiNoteName.h"

namespace kalvor::pluginhost
{
    namespace
    {
        /** The instance's name for a note on channel 1, or nothing. This framework version
            offers no such query on hosted instances; a newer one drops its call in here. */
        std::optional<juce::String> queryNoteName (juce::AudioPluginInstance& instance, int note)
        {
            juce::ignoreUnused (instance, note);
            return std::nullopt;
        }
    } // namespace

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

        for (auto& entry : names)
            entry.name = queryNoteName (instance, entry.note).value_or (juce::String()).trim();

        return names;
    }
} // namespace kalvor::pluginhost
