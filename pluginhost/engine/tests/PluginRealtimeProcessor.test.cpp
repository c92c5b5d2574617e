// Live play of the test instrument with the test playing the audio device's part: meters,
// the mix into the device's outputs, learn notes, the play head and the processor's errors.

#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    constexpr double realtimeRate = 48000.0;
    constexpr int realtimeBlockSize = 256;

    /** The test instrument with every bus enabled, and its live processor prepared. */
    struct LivePlugin
    {
        LivePlugin()
        {
            enableAllOutputBuses (*plugin);
            processor.prepare (realtimeRate, realtimeBlockSize);
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin = createTestPlugin();
        PluginRealtimeProcessor processor { *plugin };
    };

    juce::MidiMessage controller (int number, int value)
    {
        return juce::MidiMessage::controllerEvent (1, number, value);
    }

    /** Blocks until the hit has surely ended, the largest device output per channel. */
    std::vector<float> outputPeaks (PluginRealtimeProcessor& processor, int outputChannels, int blocks)
    {
        std::vector<float> peaks (static_cast<std::size_t> (outputChannels), 0.0f);

        for (int b = 0; b < blocks; ++b)
        {
            const auto outputs = processBlock (processor, realtimeBlockSize, outputChannels);

            for (int channel = 0; channel < outputChannels; ++channel)
                peaks[static_cast<std::size_t> (channel)] = std::max (peaks[static_cast<std::size_t> (channel)],
                                                                      outputs.getMagnitude (channel, 0, realtimeBlockSize));
        }

        return peaks;
    }
} // namespace

TEST (PluginRealtimeProcessor, KickMetersItsBusesAndOnlyMainHasAStereoDifference)
{
    LivePlugin live;
    live.processor.addMidiMessage (juce::MidiMessage::noteOn (1, ti::kickNote, (juce::uint8) 100));
    outputPeaks (live.processor, 2, 8);

    MergedActivity activity;
    activity.add (live.processor.takeBusActivity());
    ASSERT_EQ (activity.peaks.size(), (size_t) ti::busCount);

    struct Expected
    {
        int bus;
        bool sounds;
        bool difference;
    };

    for (const auto& row : { Expected { ti::mainBus, true, true },
                             Expected { ti::kickBus, true, false },
                             Expected { ti::snareBus, false, false },
                             Expected { ti::unnamedBus, true, false },
                             Expected { ti::ambienceBus, true, false } })
    {
        SCOPED_TRACE (row.bus);
        EXPECT_EQ (activity.peaks[(size_t) row.bus] > 0.0f, row.sounds);
        EXPECT_EQ (activity.differences[(size_t) row.bus].has_value(), row.difference);
    }

    EXPECT_GT (activity.differences[ti::mainBus].value_or (0.0), 0.1);

    // Until the kick has ended, then one poll: every bus silent since the last poll.
    outputPeaks (live.processor, 2, (int) (ti::kickSeconds * realtimeRate) / realtimeBlockSize + 1);
    live.processor.takeBusActivity();
    outputPeaks (live.processor, 2, 2);

    for (const auto& reading : live.processor.takeBusActivity())
    {
        EXPECT_EQ (reading.peak, 0.0f) << reading.busIndex;
        EXPECT_FALSE (reading.stereoDifference.has_value()) << reading.busIndex;
    }
}

TEST (PluginRealtimeProcessor, MixesEveryBusIntoTheDeviceOutputs)
{
    // Every bus a kick reaches carries the same signal k scaled: Main 0.6k/0.3k, Kick k,
    // the unnamed bus 0.8k, Ambience 0.30k/0.20k/0.15k/0.10k. The hi-hat reaches Main only,
    // as +m/-0.75m. So each device output is its sum of scales times the reference bus's peak.
    struct Case
    {
        int note;
        int outputs;
        int referenceBus;
        std::vector<float> scales;
    };

    const std::vector<Case> cases {
        { ti::kickNote, 1, ti::kickBus, { 0.45f + 1.0f + 0.8f + 0.30f } }, // stereo Main as (L + R) x 0.5
        { ti::kickNote, 2, ti::kickBus, { 0.6f + 1.0f + 0.8f + 0.30f, 0.3f + 1.0f + 0.8f + 0.20f } }, // mono buses once on each side
        { ti::kickNote, 4, ti::kickBus, { 0.6f + 1.0f + 0.8f + 0.30f, 0.3f + 1.0f + 0.8f + 0.20f, 0.15f, 0.10f } },
        { ti::hiHatNote, 1, ti::mainBus, { 0.125f } },
        { ti::hiHatNote, 2, ti::mainBus, { 1.0f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " on " + juce::String (c.outputs) + " outputs");
        LivePlugin live;
        live.processor.addMidiMessage (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
        const auto peaks = outputPeaks (live.processor, c.outputs, 16);
        const auto reference = live.processor.takeBusActivity()[(size_t) c.referenceBus].peak;
        ASSERT_GT (reference, 0.1f);

        for (size_t channel = 0; channel < peaks.size(); ++channel)
            EXPECT_NEAR (peaks[channel], c.scales[channel] * reference, 1.0e-5f) << "output " << channel;
    }
}

TEST (PluginRealtimeProcessor, ReportsOnlyNotesThePluginEmittedByItself)
{
    LivePlugin live;
    const auto emitted = [] (int note)
    { return LiveNoteEvent { note, ti::emittedVelocity, ti::emittedChannel }; };
    const auto sameNote = [] (const std::optional<LiveNoteEvent>& event, const LiveNoteEvent& expected)
    { return event.has_value() && event->note == expected.note && event->velocity == expected.velocity && event->channel == expected.channel; };

    // Note-ons it was sent come back unchanged on its MIDI output: never a learn note.
    for (int i = 0; i < 4; ++i)
    {
        live.processor.addMidiMessage (juce::MidiMessage::noteOn (1 + i, ti::kickNote + i, (juce::uint8) (90 + i)));
        processBlock (live.processor, realtimeBlockSize);
    }

    EXPECT_FALSE (live.processor.takeLastNote().has_value());

    // Controller 22 makes it emit a note itself; a second is not stored while the first is unread.
    live.processor.addMidiMessage (controller (ti::emitNoteController, 50));
    processBlock (live.processor, realtimeBlockSize);
    live.processor.addMidiMessage (controller (ti::emitNoteController, 51));
    processBlock (live.processor, realtimeBlockSize);
    EXPECT_TRUE (sameNote (live.processor.takeLastNote(), emitted (50)));
    EXPECT_FALSE (live.processor.takeLastNote().has_value());

    live.processor.addMidiMessage (controller (ti::emitNoteController, 52));
    processBlock (live.processor, realtimeBlockSize);
    EXPECT_TRUE (sameNote (live.processor.takeLastNote(), emitted (52)));

    // Among 256 sent note-ons in one block the emitted one is still found; with 257 the
    // block is too busy to tell and nothing is reported.
    for (const auto& [sent, found] : { std::pair { 256, true }, std::pair { 257, false } })
    {
        SCOPED_TRACE (sent);

        for (int i = 0; i < sent; ++i)
            live.processor.addMidiMessage (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100));

        live.processor.addMidiMessage (controller (ti::emitNoteController, sent == 256 ? 60 : 61));
        processBlock (live.processor, realtimeBlockSize);
        EXPECT_EQ (sameNote (live.processor.takeLastNote(), emitted (sent == 256 ? 60 : 61)), found);
    }
}

TEST (PluginRealtimeProcessor, SuspendedPluginIsSilentWhileThePlayHeadAdvances)
{
    LivePlugin live;
    setTestInstrumentParameter (*live.plugin, ti::reportParameter, 1);

    const std::uint64_t hostTime = 123456789;
    juce::AudioIODeviceCallbackContext withHostTime;
    withHostTime.hostTimeNs = &hostTime;

    auto outputs = processBlock (live.processor, realtimeBlockSize);
    auto report = ti::decodeReport (outputs.getSample (0, 0), outputs.getSample (1, 0));
    EXPECT_EQ (report.timeInSamples, 0);
    EXPECT_FALSE (report.playing);
    EXPECT_FALSE (report.hostTime);
    EXPECT_FALSE (report.nonRealtime);

    live.plugin->suspendProcessing (true);

    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (peakOf (processBlock (live.processor, realtimeBlockSize)), 0.0f);

    live.plugin->suspendProcessing (false);
    outputs = processBlock (live.processor, realtimeBlockSize, 2, withHostTime);
    report = ti::decodeReport (outputs.getSample (0, 0), outputs.getSample (1, 0));
    EXPECT_EQ (report.timeInSamples, 4 * realtimeBlockSize);
    EXPECT_FALSE (report.playing);
    EXPECT_TRUE (report.hostTime);
}

TEST (PluginRealtimeProcessor, RefusesWhatItCannotPlay)
{
    auto plugin = createTestPlugin(); // Ambience is disabled until the session enables it
    PluginRealtimeProcessor processor (*plugin);

    EXPECT_EQ (messageOf ([&]
                          { processBlock (processor, realtimeBlockSize); }),
               "The live plug-in processor is not prepared");
    EXPECT_EQ (messageOf ([&]
                          { processor.prepare (48000.0, realtimeBlockSize); }),
               "Every plug-in output bus must be enabled before live processing");
    EXPECT_EQ (messageOf ([&]
                          { processor.prepare (std::nan (""), realtimeBlockSize); }),
               "Live plug-in sample rate must be finite and positive");
    EXPECT_EQ (messageOf ([&]
                          { processor.prepare (48000.0, 0); }),
               "Live plug-in block size must be positive");
    EXPECT_FALSE (processor.isPrepared());

    // Prepared and released, the plug-in's own settings come back.
    enableAllOutputBuses (*plugin);
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (44100.0, 1000);
    processor.prepare (realtimeRate, realtimeBlockSize);
    EXPECT_FALSE (plugin->isNonRealtime());
    EXPECT_EQ (messageOf ([&]
                          { processBlock (processor, realtimeBlockSize + 1); }),
               "The audio device exceeded the prepared plug-in block size");
    EXPECT_EQ (messageOf ([&]
                          { processBlock (processor, 0); }),
               "The audio device exceeded the prepared plug-in block size");

    processor.release();
    EXPECT_FALSE (processor.isPrepared());
    EXPECT_TRUE (plugin->isNonRealtime());
    EXPECT_EQ (plugin->getSampleRate(), 44100.0);
    EXPECT_EQ (plugin->getBlockSize(), 1000);
}
