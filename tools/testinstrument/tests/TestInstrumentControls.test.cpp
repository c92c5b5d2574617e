// The test instrument's controllers, parameters and MIDI output.

#include "tools/testinstrument/tests/InstrumentTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::testinstrument::tests;
    using namespace kalvor::testsupport;

    // One controller message at a sample position, on channel 1 unless another channel is given.
    juce::MidiBuffer controller (int position, int number, int value, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position);
        return midi;
    }

    // Each part is added whole, with no offset, so every event keeps its own sample position.
    juce::MidiBuffer merged (std::initializer_list<juce::MidiBuffer> parts)
    {
        juce::MidiBuffer midi;

        for (const auto& part : parts)
            midi.addEvents (part, 0, -1, 0);

        return midi;
    }

    std::vector<juce::MidiMessage> messagesOf (const juce::MidiBuffer& midi)
    {
        std::vector<juce::MidiMessage> messages;

        for (const auto metadata : midi)
        {
            auto message = metadata.getMessage();
            // The sample position is stored as the message's time stamp, so describe can print
            // where each event fell.
            message.setTimeStamp (metadata.samplePosition);
            messages.push_back (message);
        }

        return messages;
    }

    // Lists each message as "position: description", separated by "; ". An empty list gives an
    // empty string.
    juce::String describe (const std::vector<juce::MidiMessage>& messages)
    {
        juce::StringArray lines;

        for (const auto& message : messages)
            lines.add (juce::String (message.getTimeStamp()) + ": " + message.getDescription());

        return lines.joinIntoString ("; ");
    }
} // namespace

TEST (TestInstrumentControls, SustainedNoteSoundsWhileHeldOnItsChannelAndStopsWithinTenMilliseconds)
{
    auto plugin = preparedInstrument();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, ti::sustainNote, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, ti::sustainNote, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, ti::sustainNote), 10000);
    // The channel 3 note-off has no matching note-on, so only the channel 1 and channel 2 notes
    // sound.
    midi.addEvent (juce::MidiMessage::noteOff (3, ti::sustainNote), 12000); // another channel's note-off changes nothing
    midi.addEvent (juce::MidiMessage::noteOn (2, ti::sustainNote, (juce::uint8) 0), 30000); // a note-off by velocity 0

    const auto render = renderPlugin (*plugin, midi, 48000, 512);
    // 48000 / 100 = 480 samples.
    const auto tenMilliseconds = static_cast<int> (rate / 100);

    // Two channels sound until the first note-off; one goes on until its own.
    EXPECT_GT (peakOf (render.audio, mainLeft, 9000, 10000), 0.4f);
    EXPECT_GT (peakOf (render.audio, mainLeft, 20000, 29000), 0.2f);
    EXPECT_LT (peakOf (render.audio, mainLeft, 20000, 29000), 0.26f);
    // The release is exact: silence starts sustainReleaseSeconds after the velocity-0 note-on at
    // 30000, and no later than 480 samples after it.
    EXPECT_EQ (silentFrom (render.audio, mainLeft), 30000 + static_cast<int> (ti::sustainReleaseSeconds * rate));
    EXPECT_LE (silentFrom (render.audio, mainLeft), 30000 + tenMilliseconds);
    EXPECT_EQ (peakOf (render.audio, kickChannel), 0.0f);
}

TEST (TestInstrumentControls, LatencyIsReportedAndAppliedAsAnExactDelay)
{
    auto plugin = preparedInstrument();
    const auto undelayed = renderPlugin (*plugin, notes ({ { 0, ti::kickNote, 127 } }), 20000, 512);

    // The new latency is only reported after the plug-in is released and prepared again.
    setTestInstrumentParameter (*plugin, ti::latencyParameter, 1000);
    plugin->releaseResources();
    plugin->prepareToPlay (rate, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 1000);

    const auto delayed = renderPlugin (*plugin, notes ({ { 0, ti::kickNote, 127 } }), 20000, 512);

    // On every channel the first 1000 samples are silent, and each later sample equals the
    // undelayed render 1000 samples earlier.
    for (int channel = 0; channel < delayed.audio.getNumChannels(); ++channel)
    {
        EXPECT_EQ (peakOf (delayed.audio, channel, 0, 1000), 0.0f);

        for (int i = 1000; i < 20000; ++i)
            ASSERT_EQ (delayed.audio.getSample (channel, i), undelayed.audio.getSample (channel, i - 1000)) << channel << " " << i;
    }
}

TEST (TestInstrumentControls, MuteSilencesButStillHandlesMidi)
{
    auto plugin = preparedInstrument();
    setTestInstrumentParameter (*plugin, ti::muteParameter, 1);

    // A kick at 10 checks the silence, and the controller at 50 asks the instrument to emit note
    // 45.
    const auto input = merged ({ notes ({ { 10, ti::kickNote, 127 } }), controller (50, ti::emitNoteController, 45) });
    const auto render = renderPlugin (*plugin, input, 8000, 512);

    for (int channel = 0; channel < render.audio.getNumChannels(); ++channel)
        EXPECT_EQ (peakOf (render.audio, channel), 0.0f) << channel;

    const auto out = messagesOf (render.midiOut);
    // Muting silences the audio but still emits note 45.
    EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (const juce::MidiMessage& m)
                              { return m.isNoteOn() && m.getNoteNumber() == 45; }))
        << describe (out);
}

TEST (TestInstrumentControls, MidiInputIsEchoedWithTheNotesTheInstrumentEmits)
{
    auto plugin = preparedInstrument();
    // The snare note uses the default length, so its note-off falls at 110. The controller on
    // channel 3 is placed at 600, inside the second block.
    auto input = merged ({ notes ({ { 10, ti::snareNote, 90 } }), controller (600, ti::emitNoteController, 51, 3) });

    const auto render = renderPlugin (*plugin, input, 2048, 512);
    const auto out = messagesOf (render.midiOut);

    // A controller arrives at its block's start (the host turns it into a parameter change);
    // the note-on the instrument emits in reply goes out on channel 10 with velocity 100.
    const std::vector<juce::String> expected {
        "10: Note on D1 Velocity 90 Channel 1",
        "110: Note off D1 Velocity 0 Channel 1",
        "512: Controller 22: 51 Channel 3",
        "512: Note on D#2 Velocity 100 Channel 10",
    };

    // The count is asserted first, so that indexing expected below stays in range.
    ASSERT_EQ ((int) out.size(), (int) expected.size()) << describe (out);

    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (juce::String (out[i].getTimeStamp()) + ": " + out[i].getDescription(), expected[i]);
}

TEST (TestInstrumentControls, TheEmitNoteParameterEmitsAsAnEditorClickWould)
{
    auto plugin = preparedInstrument();
    // Each call renders one block with no input and describes the MIDI it produced.
    const auto emitted = [&]
    {
        const auto out = messagesOf (renderPlugin (*plugin, {}, 512, 512).midiOut);
        return describe (out);
    };

    setTestInstrumentParameter (*plugin, ti::emitNoteParameter, 39);
    EXPECT_EQ (emitted(), "0: Note on D1 Velocity 100 Channel 10");
    // A second block emits nothing, so setting the parameter emits its note once. A value of 0
    // emits nothing at all.
    EXPECT_EQ (emitted(), "");

    setTestInstrumentParameter (*plugin, ti::emitNoteParameter, 0);
    EXPECT_EQ (emitted(), "");
}

TEST (TestInstrumentControls, ControllersStartADroneAndAClick)
{
    auto plugin = preparedInstrument();
    // The click's length in samples: clickSeconds times the rate, truncated.
    const auto twentyMilliseconds = static_cast<int> (ti::clickSeconds * rate);

    // The click: 20 ms on Main from its block's start, then exact silence.
    auto render = renderPlugin (*plugin, controller (0, ti::clickController, 1), 4096, 512);
    EXPECT_GT (peakOf (render.audio, mainLeft), 0.1f);
    EXPECT_EQ (silentFrom (render.audio, mainLeft), twentyMilliseconds);
    EXPECT_EQ (peakOf (render.audio, kickChannel), 0.0f);

    // The drone: on at 64 and above, never decaying; off below 64.
    render = renderPlugin (*plugin, merged ({ controller (0, ti::droneController, 64), controller (48128, ti::droneController, 63) }), 60000, 512);
    EXPECT_GT (peakOf (render.audio, mainLeft, 40000, 48000), 0.15f);
    EXPECT_EQ (silentFrom (render.audio, mainLeft), 48128);
}

TEST (TestInstrumentControls, HiHatRingsForItsModesRingTimeAndIsChokedByAMovingPedal)
{
    // This test has no Ambience: the bus stays disabled.
    auto plugin = preparedInstrument (512, false);
    // Rounds to the nearest sample; for example 0.40 s gives 19200.
    const auto samples = [] (double seconds)
    { return static_cast<int> (std::lround (seconds * rate)); };

    struct Case
    {
        ti::HiHatMode mode;
        int pedal;
        int expectedEnd; // -1: still ringing at the end of the render
    };

    // By mode, the pedal value sets the ring time: plateaus give 0.40 s below 64 and 0.80 s from
    // 64, ramp gives 0.10 s at 0 and 0.60 s at 100, and ringing at 64 never stops within the 60000
    // samples rendered.
    const std::vector<Case> cases {
        { ti::HiHatMode::plateaus, 0, samples (0.40) },
        { ti::HiHatMode::plateaus, 63, samples (0.40) },
        { ti::HiHatMode::plateaus, 64, samples (0.80) },
        { ti::HiHatMode::plateaus, 127, samples (0.80) },
        { ti::HiHatMode::flat, 127, samples (0.40) },
        { ti::HiHatMode::ramp, 0, samples (0.10) },
        { ti::HiHatMode::ramp, 100, samples (0.60) },
        { ti::HiHatMode::ringing, 63, samples (0.40) },
        { ti::HiHatMode::ringing, 64, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + " at " + juce::String (c.pedal));
        setTestInstrumentParameter (*plugin, ti::hiHatModeParameter, (int) c.mode);
        plugin->reset();

        // The pedal moves in the block before the hit, which starts at a block boundary.
        const auto midi = merged ({ controller (0, ti::hiHatController, c.pedal), notes ({ { 512, ti::hiHatNote, 127 } }) });
        const auto render = renderPlugin (*plugin, midi, 60000, 512);
        const auto end = silentFrom (render.audio, mainLeft);

        // A hat that never stops leaves its last sample non-zero, so silentFrom returns the
        // render's length. Otherwise, plateaus at pedal 0 end at 512 + 19200 = 19712.
        EXPECT_EQ (end, c.expectedEnd < 0 ? 60000 : 512 + c.expectedEnd);

        // Constant magnitude while it rings.
        EXPECT_EQ (render.audio.findMinMax (mainLeft, 512, 4000), (juce::Range<float> { -0.4f, 0.4f }));
    }

    // The ringing hat stops when the pedal moves; a pedal message that does not move it does nothing.
    setTestInstrumentParameter (*plugin, ti::hiHatModeParameter, (int) ti::HiHatMode::ringing);
    plugin->reset();
    // The pedal sits at 64 when the hat is struck. The second 64, at 10240, repeats the value and
    // leaves the hat ringing. The 65, at 20480, moves it, and both positions are block starts.
    const auto midi = merged ({ controller (0, ti::hiHatController, 64),
                                notes ({ { 512, ti::hiHatNote, 127 } }),
                                controller (10240, ti::hiHatController, 64),
                                controller (20480, ti::hiHatController, 65) });
    const auto render = renderPlugin (*plugin, midi, 30000, 512);
    EXPECT_EQ (silentFrom (render.audio, mainLeft), 20480);

    // With round robin, successive hits ring 2 ms longer, then 2 ms shorter.
    setTestInstrumentParameter (*plugin, ti::hiHatModeParameter, (int) ti::HiHatMode::plateaus);
    setTestInstrumentParameter (*plugin, ti::roundRobinParameter, 1);
    plugin->reset();
    const auto robin = renderPlugin (*plugin, notes ({ { 0, ti::hiHatNote, 127 }, { 30000, ti::hiHatNote, 127 } }), 60000, 512);
    EXPECT_EQ (silentFrom (robin.audio, mainLeft), 30000 + samples (0.398));
    // The first 30000 samples are copied out alone, because the second hit's tail would otherwise
    // hide where the first hit ends.
    juce::AudioBuffer<float> first (1, 30000);
    first.copyFrom (0, 0, robin.audio, mainLeft, 0, 30000);
    EXPECT_EQ (silentFrom (first, 0), samples (0.402));
}

TEST (TestInstrumentControls, ReportCarriesThePlayHeadAndWhatTheInstrumentWasTold)
{
    // A play head that reports position as the time in samples and says the transport is playing.
    struct PlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (position);
            info.setIsPlaying (true);
            return info;
        }

        juce::int64 position = 0;
    } playHead;

    auto plugin = createTestPlugin (testInstrumentBundle(), rate, 256);
    // With the report parameter on, the instrument encodes what it was told into each sample pair
    // of Main, and decodeReport reads it back.
    setTestInstrumentParameter (*plugin, ti::reportParameter, 1);
    plugin->setPlayHead (&playHead);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, 256);

    playHead.position = 5000;
    const auto render = renderPlugin (*plugin, {}, 256, 256);
    const auto first = ti::decodeReport (render.audio.getSample (mainLeft, 0), render.audio.getSample (mainRight, 0));
    const auto last = ti::decodeReport (render.audio.getSample (mainLeft, 255), render.audio.getSample (mainRight, 255));

    EXPECT_EQ (first.timeInSamples, 5000);
    // The time advances per sample within the block: 5000 at sample 0 and 5255 at sample 255.
    EXPECT_EQ (last.timeInSamples, 5255);
    EXPECT_TRUE (first.nonRealtime);
    EXPECT_TRUE (first.playing);
    // The play head sets no host time, so the report shows none.
    EXPECT_FALSE (first.hostTime);
    EXPECT_GE (first.prepareCount, 1);

    // The host's reset deactivates and re-prepares the instrument.
    plugin->reset();
    const auto again = renderPlugin (*plugin, {}, 256, 256);
    const auto afterReset = ti::decodeReport (again.audio.getSample (mainLeft, 0), again.audio.getSample (mainRight, 0));
    // One reset adds exactly one to the reset count and exactly one to the prepare count.
    EXPECT_EQ (afterReset.resetCount, first.resetCount + 1);
    EXPECT_EQ (afterReset.prepareCount, first.prepareCount + 1);

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
}

TEST (TestInstrumentControls, LockLayoutRefusesEveryLayoutButTheCurrentOne)
{
    auto plugin = createTestPlugin();
    auto layout = plugin->getBusesLayout();
    // Asks for a four-channel Ambience, which the locked layout must refuse.
    layout.outputBuses.getReference (ti::ambienceBus) = juce::AudioChannelSet::quadraphonic();

    setTestInstrumentParameter (*plugin, ti::lockLayoutParameter, 1);
    EXPECT_FALSE (plugin->setBusesLayout (layout));
    // While locked, the current layout is still accepted. After unlocking, Ambience takes its four
    // channels.
    EXPECT_TRUE (plugin->setBusesLayout (plugin->getBusesLayout()));

    setTestInstrumentParameter (*plugin, ti::lockLayoutParameter, 0);
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    EXPECT_EQ (plugin->getBus (false, ti::ambienceBus)->getNumberOfChannels(), 4);
}
