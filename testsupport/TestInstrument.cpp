/*
 * Locates the test plug-ins under KALVOR_TEST_PLUGIN_FOLDER and loads and drives them through
 * JUCE's VST3 format. Bundle paths lead to the library inside the bundle where needed.
 * describeTestPlugin scans a bundle into a PluginDescription, and createTestPlugin makes an
 * instance from it. The parameter helpers map integer values onto the normalised 0..1 range,
 * looking parameters up by name. renderPlugin runs MIDI through a plug-in block by block and
 * collects the audio into one buffer. Scanning, loading and setting parameters assert that they
 * run on the message thread.
 */
#include "testsupport/TestInstrument.h"

#include "app/Utf8Text.h"

#include <stdexcept>

namespace kalvor::testsupport
{
    namespace
    {
        juce::String text (std::string_view view)
        {
            return kalvor::studio::juceText (view);
        }
    } // namespace

    juce::File testPluginFolder()
    {
        return juce::File (KALVOR_TEST_PLUGIN_FOLDER);
    }

    juce::File testInstrumentBundle()
    {
        return testPluginFolder().getChildFile ("KalvorTestInstrument.vst3");
    }

    juce::File plainTestInstrumentBundle()
    {
        return testPluginFolder().getChildFile ("KalvorPlainTestInstrument.vst3");
    }

    juce::File testEffectBundle()
    {
        return testPluginFolder().getChildFile ("KalvorTestEffect.vst3");
    }

    juce::File namedTestInstrumentBundle()
    {
        return testPluginFolder().getChildFile ("KalvorNamedTestInstrument.vst3");
    }

    // The shared library inside a VST3 bundle: Contents/<architecture>/<bundle name> with .vst3 on
    // Windows and .so on Linux.
    juce::File testPluginLibrary (const juce::File& bundle)
    {
        const auto name = bundle.getFileNameWithoutExtension();
#if JUCE_WINDOWS
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (name + ".vst3");
#else
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (name + ".so");
#endif
    }

    // What the VST3 format is given to scan: the library itself on Windows, the whole bundle
    // folder elsewhere.
    juce::File testPluginFile (const juce::File& bundle)
    {
#if JUCE_WINDOWS
        return testPluginLibrary (bundle);
#else
        return bundle;
#endif
    }

    // Makes a bundle with the right layout whose library is a text file, so the bundle cannot load
    // as a plug-in. Throws if the folder or the file cannot be written.
    juce::File writeBrokenTestPlugin (const juce::File& folder, const juce::String& name)
    {
        const auto bundle = folder.getChildFile (name + ".vst3");
        const auto library = testPluginLibrary (bundle);

        if (! library.getParentDirectory().createDirectory()
            || ! library.replaceWithText ("This is not a shared library.\n"))
            throw std::runtime_error (("Could not write " + library.getFullPathName()).toStdString());

        return bundle;
    }

    juce::PluginDescription describeTestPlugin (const juce::File& bundle)
    {
        return describeTestPlugin (bundle, {});
    }

    // An empty name takes the first type the scan finds; otherwise the first type with exactly
    // that name is used. Throws when nothing matches.
    juce::PluginDescription describeTestPlugin (const juce::File& bundle, const juce::String& name)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, testPluginFile (bundle).getFullPathName());

        for (const auto* description : found)
            if (name.isEmpty() || description->name == name)
                return *description;

        const auto what = name.isEmpty() ? juce::String ("No plug-in") : "No plug-in named " + name;
        throw std::runtime_error ((what + " found in " + bundle.getFullPathName()).toStdString());
    }

    std::unique_ptr<juce::AudioPluginInstance> createTestPlugin (const juce::PluginDescription& description, double sampleRate, int blockSize)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        juce::AudioPluginFormatManager formats;
        // The manager takes ownership of the format it is given.
        formats.addFormat (new juce::VST3PluginFormat());

        juce::String error;
        // On failure JUCE returns null and fills error, whose text becomes the exception's
        // message.
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

        if (instance == nullptr)
            throw std::runtime_error (error.toStdString());

        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> createTestPlugin (const juce::File& bundle, double sampleRate, int blockSize)
    {
        return createTestPlugin (describeTestPlugin (bundle), sampleRate, blockSize);
    }

    juce::AudioProcessorParameter& findPluginParameter (juce::AudioProcessor& plugin, const juce::String& name)
    {
        // getName(1024) allows names up to 1024 characters, so long names are compared whole. The
        // first parameter with a matching name wins.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (1024) == name)
                return *parameter;

        throw std::runtime_error (("The plug-in has no parameter named " + name).toStdString());
    }

    void setTestInstrumentParameter (juce::AudioProcessor& plugin, const testinstrument::ParameterDesign& parameter, int value)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (value < 0 || value > parameter.maximum)
            throw std::invalid_argument ("Test instrument parameter value out of range");

        findPluginParameter (plugin, text (parameter.name)).setValue (static_cast<float> (value) / static_cast<float> (parameter.maximum));
    }

    int getTestInstrumentParameter (juce::AudioProcessor& plugin, const testinstrument::ParameterDesign& parameter)
    {
        // Inverse of the setter, rounded to the nearest integer: 0.75 with a maximum of 4 reads
        // back as 3.
        return juce::roundToInt (findPluginParameter (plugin, text (parameter.name)).getValue() * static_cast<float> (parameter.maximum));
    }

    PluginRender renderPlugin (juce::AudioProcessor& plugin, const juce::MidiBuffer& midiIn, int numSamples, int blockSize)
    {
        // The buffer needs room for the larger of the input and output counts, because
        // processBlock works on one buffer in place.
        const auto channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        PluginRender render;
        render.audio.setSize (channels, numSamples);
        render.audio.clear();

        // One scratch block is reused for every call; each call sees a view of its first length
        // samples only.
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer blockMidi;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = std::min (blockSize, numSamples - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, length);
            view.clear();

            blockMidi.clear();
            // Only the events inside this block are passed, shifted so their times count from the
            // block's start: with 512-sample blocks, an event at 1000 goes to the block starting
            // at 512, at position 488.
            blockMidi.addEvents (midiIn, start, length, -start);

            {
                // Processes under the plug-in's callback lock, as a host does.
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (view, blockMidi);
            }

            for (int channel = 0; channel < channels; ++channel)
                render.audio.copyFrom (channel, start, view, channel, 0, length);

            // Whatever MIDI the plug-in left in the buffer is shifted back to times in the whole
            // render.
            render.midiOut.addEvents (blockMidi, 0, -1, start);
        }

        return render;
    }
} // namespace kalvor::testsupport
