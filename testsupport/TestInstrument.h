#pragma once

#include "tools/testinstrument/TestInstrumentDesign.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvor::testsupport
{
    /** The build's folder of test plug-in bundles; a scan of it finds them all. */
    juce::File testPluginFolder();

    /** The test instrument (tools/testinstrument), with its editor and MIDI output. */
    juce::File testInstrumentBundle();

    /** The same instrument built without an editor and without MIDI output. */
    juce::File plainTestInstrumentBundle();

    /** A stereo pass-through effect without MIDI: a plug-in that is no instrument. */
    juce::File testEffectBundle();

    /** The two instruments built on the VST3 SDK alone that name their notes
        (tools/testinstrument/NamedInstrumentDesign.h), one of them failing every name query. */
    juce::File namedTestInstrumentBundle();

    /** The library inside a bundle folder: Contents/x86_64-linux/<name>.so on Linux,
        Contents\x86_64-win\<name>.vst3 on Windows. */
    juce::File testPluginLibrary (const juce::File& bundle);

    /** What a scan of the framework's VST3 format names for the plug-ins of a bundle, and so
        what their descriptions carry as their file: the bundle folder on Linux, and on
        Windows the library inside it (the framework loads only a plug-in file there). */
    juce::File testPluginFile (const juce::File& bundle);

    /** Writes "<name>.vst3" into the folder: a bundle whose library cannot be loaded.
        Returns the bundle. */
    juce::File writeBrokenTestPlugin (const juce::File& folder, const juce::String& name = "KalvorBrokenPlugin");

    /** Describes the plug-in of a VST3 bundle as a scan would. Message thread; throws
        std::runtime_error when the bundle holds no plug-in. */
    juce::PluginDescription describeTestPlugin (const juce::File& bundle = testInstrumentBundle());

    /** Describes the plug-in of this name in a VST3 bundle. Message thread; throws
        std::runtime_error when the bundle holds no such plug-in. */
    juce::PluginDescription describeTestPlugin (const juce::File& bundle, const juce::String& name);

    /** Creates an instance of a described plug-in on the message thread. Throws
        std::runtime_error with the framework's error text when it cannot be loaded. */
    std::unique_ptr<juce::AudioPluginInstance> createTestPlugin (const juce::PluginDescription& description,
                                                                 double sampleRate = 48000.0,
                                                                 int blockSize = 512);

    /** Describes and creates the plug-in of a bundle (the test instrument by default). */
    std::unique_ptr<juce::AudioPluginInstance> createTestPlugin (const juce::File& bundle = testInstrumentBundle(),
                                                                 double sampleRate = 48000.0,
                                                                 int blockSize = 512);

    /** The hosted plug-in's parameter with this name (among the instrument's own and the
        host's 2080 "MIDI CC" ones); throws std::runtime_error when there is none. */
    juce::AudioProcessorParameter& findPluginParameter (juce::AudioProcessor& plugin, const juce::String& name);

    /** Sets one of the test instrument's parameters to a whole value from 0 to its maximum.
        Message thread: the instrument sees the change at once. */
    void setTestInstrumentParameter (juce::AudioProcessor& plugin, const testinstrument::ParameterDesign& parameter, int value);

    /** The whole value a test instrument parameter has now. */
    int getTestInstrumentParameter (juce::AudioProcessor& plugin, const testinstrument::ParameterDesign& parameter);

    /** What a plain block loop got out of a plug-in. */
    struct PluginRender
    {
        /** Every channel of the plug-in's process buffer, the whole timeline. */
        juce::AudioBuffer<float> audio;

        /** The MIDI the plug-in put out, at its positions on the whole timeline. */
        juce::MidiBuffer midiOut;
    };

    /** Drives a prepared plug-in with plain processBlock calls of at most blockSize samples
        over a timeline of numSamples, feeding each block its share of the MIDI. */
    PluginRender renderPlugin (juce::AudioProcessor& plugin, const juce::MidiBuffer& midiIn, int numSamples, int blockSize);
} // namespace kalvor::testsupport
