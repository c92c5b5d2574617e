/*
 * Builds the test instrument's host-facing processor around a TestInstrumentSound voice engine,
 * its parameters and five output buses. Each processBlock clears the buffer, copies the
 * round-robin and hi-hat settings into the sound, and then alternates rendering with MIDI handling
 * at each event's sample position, so every event lands on its exact sample. After that it appends
 * the note-ons it emits itself, delays all channels by the latency parameter, can overwrite the
 * main bus with a status report, and mutes last. prepareToPlay must run before processBlock
 * because it sizes the per-channel delay lines and resets the sound.
 */
#include "tools/testinstrument/TestInstrumentProcessor.h"

#include "tools/testinstrument/TestInstrumentEditor.h"

namespace kalvor::testinstrument
{
    namespace
    {
        // Copies by explicit length, so the view does not need to be null-terminated.
        juce::String text (std::string_view view)
        {
            return juce::String::fromUTF8 (view.data(), static_cast<int> (view.size()));
        }

        // Every parameter carries version hint 1.
        juce::ParameterID idOf (const ParameterDesign& design)
        {
            return { text (design.id), 1 };
        }

        juce::AudioParameterInt* makeInt (const ParameterDesign& design)
        {
            // The minimum is fixed at 0, so the range is 0 to design.maximum inclusive.
            return new juce::AudioParameterInt (idOf (design), text (design.name), 0, design.maximum, design.defaultValue);
        }

        juce::AudioParameterBool* makeBool (const ParameterDesign& design)
        {
            // Any non-zero defaultValue makes the switch start on.
            return new juce::AudioParameterBool (idOf (design), text (design.name), design.defaultValue != 0);
        }

    } // namespace

    // Declares no inputs. The channel count of each output bus must agree with busChannels,
    // because isBusesLayoutSupported checks layouts against that table. The ambience bus starts
    // disabled.
    juce::AudioProcessor::BusesProperties TestInstrumentProcessor::instrumentBuses()
    {
        return BusesProperties()
            .withOutput (text (busNames[mainBus]), juce::AudioChannelSet::stereo(), true)
            .withOutput (text (busNames[kickBus]), juce::AudioChannelSet::mono(), true)
            .withOutput (text (busNames[snareBus]), juce::AudioChannelSet::stereo(), true)
            .withOutput (text (busNames[unnamedBus]), juce::AudioChannelSet::mono(), true)
            .withOutput (text (busNames[ambienceBus]), juce::AudioChannelSet::quadraphonic(), false);
    }

    // addParameter numbers the parameters in call order, so this sequence fixes the indices the
    // host sees.
    TestInstrumentProcessor::TestInstrumentProcessor (bool withEditor)
        : TestPluginProcessor (instrumentBuses()),
          editorAvailable (withEditor)
    {
        addParameter (latency = makeInt (latencyParameter));
        addParameter (mute = makeBool (muteParameter));
        addParameter (roundRobin = makeBool (roundRobinParameter));
        addParameter (report = makeBool (reportParameter));
        addParameter (lockLayout = makeBool (lockLayoutParameter));
        // processBlock casts the choice index straight to HiHatMode, so the order of these names
        // must follow that enum.
        addParameter (hiHatMode = new juce::AudioParameterChoice (idOf (hiHatModeParameter),
                                                                  text (hiHatModeParameter.name),
                                                                  juce::StringArray { "Plateaus", "Flat", "Ramp", "Ringing" },
                                                                  hiHatModeParameter.defaultValue));
        addParameter (hiHatRingingValue = makeInt (hiHatRingingValueParameter));
        addParameter (emitNote = makeInt (emitNoteParameter));
        addParameter (noEditor = makeBool (noEditorParameter));
        addParameter (editorResizable = makeBool (editorResizableParameter));
        addParameter (editorSize = makeInt (editorSizeParameter));

        // Hosts read the latency when they prepare the plug-in, before it is activated, so it
        // is reported as soon as the parameter changes rather than in prepareToPlay.
        latency->addListener (this);
    }

    // Detaches the listener while the parameter still exists; the parameters are owned and
    // destroyed by the AudioProcessor base.
    TestInstrumentProcessor::~TestInstrumentProcessor()
    {
        latency->removeListener (this);
    }

    bool TestInstrumentProcessor::producesMidi() const
    {
        // collectEmissions tests the same macro, so emitted notes reach the output only when this
        // is true.
        return JucePlugin_ProducesMidiOutput != 0;
    }

    bool TestInstrumentProcessor::hasEditor() const
    {
        // The plain variant never shows an editor; the noEditor switch also hides it in the
        // variant that has one.
        return editorAvailable && ! noEditor->get();
    }

    juce::AudioProcessorEditor* TestInstrumentProcessor::createEditor()
    {
        return new TestInstrumentEditor (*this);
    }

    void TestInstrumentProcessor::parameterValueChanged (int parameterIndex, float newValue)
    {
        // newValue is normalised to 0..1 and scaled by the maximum. With a maximum of 1000, a
        // value of 0.25 reports 250 samples.
        if (parameterIndex == latency->getParameterIndex())
            setLatencySamples (juce::roundToInt (newValue * static_cast<float> (latencyParameter.maximum)));
    }

    bool TestInstrumentProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
    {
        // lockLayout is null until the constructor adds it, so queries made before then go to the
        // normal check. Once it is on, only the current layout is accepted.
        if (lockLayout != nullptr && lockLayout->get())
            return layouts == getBusesLayout();

        // Layouts with any input or with a different number of output buses are refused.
        if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.size() != busCount)
            return false;

        for (int index = 0; index < busCount; ++index)
        {
            const auto& set = layouts.outputBuses.getReference (index);

            // A bus may be disabled or have exactly its designed width. For example, a stereo
            // ambience bus is refused where four channels are designed.
            if (! set.isDisabled() && set.size() != busChannels[static_cast<std::size_t> (index)])
                return false;
        }

        return true;
    }

    void TestInstrumentProcessor::prepareToPlay (double sampleRate, int)
    {
        // prepareCount and resetCount are atomics and are encoded into the report.
        ++prepareCount;
        sound.reset (sampleRate);
        setLatencySamples (latency->get());

        // Keeps at least one delay line, even when the layout has no output channels.
        const auto channels = static_cast<std::size_t> (std::max (getTotalNumOutputChannels(), 1));
        // Allocates here so that processBlock does not allocate. Every line is delayLineLength
        // samples long and starts zeroed.
        delayLines.assign (channels, std::vector<float> (delayLineLength, 0.0f));
        delayWritePosition = 0;
        appliedLatency = 0;
    }

    // Keeps the sizes of the delay lines and the write position and clears only their contents.
    void TestInstrumentProcessor::reset()
    {
        ++resetCount;
        sound.reset (getSampleRate());

        for (auto& line : delayLines)
            std::fill (line.begin(), line.end(), 0.0f);
    }

    SoundOutputs TestInstrumentProcessor::outputsOf (juce::AudioBuffer<float>& buffer)
    {
        // Returns null for a channel that the bus does not have or that lies beyond the buffer,
        // and render skips null outputs.
        const auto channel = [this, &buffer] (int bus, int index) -> float*
        {
            const auto* description = getBus (false, bus);

            if (description == nullptr || index >= description->getNumberOfChannels())
                return nullptr;

            const auto position = getChannelIndexInProcessBlockBuffer (false, bus, index);
            return position < buffer.getNumChannels() ? buffer.getWritePointer (position) : nullptr;
        };

        SoundOutputs outputs;
        outputs.mainLeft = channel (mainBus, 0);
        outputs.mainRight = channel (mainBus, 1);
        outputs.kick = channel (kickBus, 0);
        outputs.snareLeft = channel (snareBus, 0);
        outputs.snareRight = channel (snareBus, 1);
        outputs.unnamed = channel (unnamedBus, 0);

        // Four matches the ambience array and the quadraphonic layout.
        for (int c = 0; c < 4; ++c)
            outputs.ambience[static_cast<std::size_t> (c)] = channel (ambienceBus, c);

        return outputs;
    }

    void TestInstrumentProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        juce::ScopedNoDenormals noDenormals;
        const auto numSamples = buffer.getNumSamples();
        // render adds into the outputs, so the buffer must start silent.
        buffer.clear();

        sound.setRoundRobin (roundRobin->get());
        sound.setHiHatMode (static_cast<HiHatMode> (hiHatMode->getIndex()), hiHatRingingValue->get());

        // At most emissions.size() note-ons are kept per block, and any beyond that are dropped.
        emissionCount = 0;
        const auto emit = [this] (int position, int note)
        {
            if (emissionCount < static_cast<int> (emissions.size()))
                emissions[static_cast<std::size_t> (emissionCount++)] = { position, note };
        };

        // Fires only when the value changes. A value of 0 emits nothing, and a change to 61 emits
        // note 60 once at sample 0.
        if (const auto value = emitNote->get(); value != lastEmitNoteValue)
        {
            lastEmitNoteValue = value;

            if (value > 0)
                emit (0, value - 1);
        }

        // exchange(0) takes every press made since the last block in one step, and each press
        // becomes one padNote at sample 0.
        for (auto presses = pendingPadPresses.exchange (0); presses > 0; --presses)
            emit (0, padNote);

        const auto outputs = outputsOf (buffer);
        int position = 0;

        for (const auto metadata : midi)
        {
            // Positions outside the block are clamped to its edges.
            const auto at = juce::jlimit (0, numSamples, metadata.samplePosition);

            // Renders up to the event before handling it, so the event takes effect on its own
            // sample. Events that share a position render nothing between them.
            if (at > position)
            {
                sound.render (outputs, position, at - position);
                position = at;
            }

            if (const auto note = sound.handle (metadata.getMessage()))
                emit (at, *note);
        }

        if (position < numSamples)
            sound.render (outputs, position, numSamples - position);

        // Adds to the same buffer that holds the input, so incoming MIDI passes through with the
        // emitted note-ons added.
        collectEmissions (midi);
        // The order matters. Latency delays only the sound, the report written after it is not
        // delayed, and mute comes last so it also clears the report.
        applyLatency (buffer, numSamples);

        if (report->get())
            writeReport (buffer, numSamples);

        if (mute->get())
            buffer.clear();
    }

    void TestInstrumentProcessor::collectEmissions (juce::MidiBuffer& midi)
    {
#if JucePlugin_ProducesMidiOutput
        for (int e = 0; e < emissionCount; ++e)
        {
            const auto& emission = emissions[static_cast<std::size_t> (e)];
            // Masking keeps the note in 0..127.
            midi.addEvent (juce::MidiMessage::noteOn (emittedChannel, emission.note & 0x7f, static_cast<juce::uint8> (emittedVelocity)),
                           emission.position);
        }
#else
        juce::ignoreUnused (midi);
#endif
    }

    // Each channel has a circular delay line indexed with a mask, which works only because
    // delayLineLength is a power of two larger than any latency.
    void TestInstrumentProcessor::applyLatency (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const auto delay = latency->get();

        // When the latency changes, every line is zeroed so that audio from the old offset does
        // not play at the new one.
        if (delay != appliedLatency)
        {
            for (auto& line : delayLines)
                std::fill (line.begin(), line.end(), 0.0f);

            appliedLatency = delay;
        }

        if (delay == 0)
            return;

        constexpr int mask = delayLineLength - 1;
        // Channels beyond the prepared delay lines are left undelayed.
        const auto channels = std::min (buffer.getNumChannels(), static_cast<int> (delayLines.size()));

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* data = buffer.getWritePointer (channel);
            auto* line = delayLines[static_cast<std::size_t> (channel)].data();

            // Each sample is stored before the read, so the value read is the input from delay
            // samples earlier. With delay 3 and write 10, slot 7 is read.
            for (int i = 0, write = delayWritePosition; i < numSamples; ++i, ++write)
            {
                line[write & mask] = data[i];
                // A negative index wraps through the mask. For example, write 1 and delay 3 give
                // -2, which masks to 8190.
                data[i] = line[(write - delay) & mask];
            }
        }

        // All channels share one write position, which advances once per block.
        delayWritePosition = (delayWritePosition + numSamples) & mask;
    }

    // Writes the timeline position of each sample on the main bus's left channel and a status code
    // on its right channel, replacing the audio there.
    void TestInstrumentProcessor::writeReport (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        // The time stays -1 when there is no playhead or the host gives no sample position.
        std::int64_t time = -1;
        bool playing = false, hostTime = false;

        if (auto* head = getPlayHead())
        {
            if (const auto position = head->getPosition())
            {
                if (const auto samples = position->getTimeInSamples())
                    time = *samples;

                playing = position->getIsPlaying();
                hostTime = position->getHostTimeNs().hasValue();
            }
        }

        const auto code = static_cast<float> (encodeReport (isNonRealtime(), playing, hostTime, prepareCount.load(), resetCount.load()));
        const auto left = getChannelIndexInProcessBlockBuffer (false, mainBus, 0);
        const auto right = getChannelIndexInProcessBlockBuffer (false, mainBus, 1);

        // Nothing is written when the main bus's right channel is not in the buffer.
        if (right >= buffer.getNumChannels())
            return;

        auto* times = buffer.getWritePointer (left);
        auto* codes = buffer.getWritePointer (right);

        for (int i = 0; i < numSamples; ++i)
        {
            // Counts up one per sample from the block's start time, or writes -1 throughout when
            // the time is unknown.
            times[i] = time < 0 ? -1.0f : static_cast<float> (time + i);
            codes[i] = code;
        }
    }
} // namespace kalvor::testinstrument
