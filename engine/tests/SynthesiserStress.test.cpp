/*
 * Sends 50,000 random MIDI messages from the main thread while a second thread renders float and
 * double blocks under the synthesiser's lock. It then checks that no rendered sample was out of
 * bounds, that more than 1000 notes started, and that all-notes-off without tail leaves no voice
 * active.
 */
#include "engine/tests/TestVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace enginetest;

namespace
{
    /** A stream of what a player sends: notes on two channels, pedals, wheels, pressure,
        all-notes-off now and then. */
    juce::MidiMessage randomMessage (std::mt19937& random)
    {
        // Two channels and a 12-note range (36 to 47), so notes often land on ones already
        // sounding.
        const auto channel = 1 + static_cast<int> (random() % 2);
        const auto note = 36 + static_cast<int> (random() % 12);
        const auto value = static_cast<int> (random() % 128);

        // Nine equal cases weight the stream: 3 in 9 note-on, 2 in 9 note-off, and 1 in 9 each of
        // pedal, wheel, aftertouch and the last case.
        switch (random() % 9)
        {
            case 0:
            case 1:
            case 2:
                return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (value));
            case 3:
            case 4:
                return juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (value));
            case 5:
                // Controller 64 is the sustain pedal and 66 the sostenuto pedal.
                return juce::MidiMessage::controllerEvent (channel, random() % 2 == 0 ? 64 : 66, value);
            case 6:
                return juce::MidiMessage::pitchWheel (channel, static_cast<int> (random() % 16384));
            case 7:
                return juce::MidiMessage::aftertouchChange (channel, note, value);
            default:
                // Within this case, 1 in 16 is all-notes-off; the rest are channel pressure.
                return random() % 16 == 0 ? juce::MidiMessage::allNotesOff (channel) : juce::MidiMessage::channelPressureChange (channel, value);
        }
    }
} // namespace

TEST (SynthesiserStress, MidiArrivesWhileAnotherThreadRendersUnderTheLock)
{
    KalvorSynthesiser synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    synth.prepareToRender (2, 64);
    std::vector<TestVoice*> voices;

    for (int i = 0; i < 8; ++i)
        voices.push_back (static_cast<TestVoice*> (synth.addVoice (new TestVoice (0, 300))));

    synth.addSound (new TestSound());

    std::atomic<bool> midiDone { false };
    std::atomic<int> badSamples { 0 };
    int blocksRendered = 0;

    std::thread renderer ([&]
                          {
        juce::AudioBuffer<float> floats (2, 64);
        juce::AudioBuffer<double> doubles (2, 64);

        // At least a few blocks after the last message, so the tails are rendered too.
        for (int blocksAfter = 0; blocksAfter < 20; blocksAfter += midiDone.load() ? 1 : 0)
        {
            floats.clear();
            doubles.clear();

            {
                const juce::ScopedLock sl (synth.getLock());
                synth.renderVoices (floats, 0, 64);
                synth.renderVoices (doubles, 0, 64);
            }

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 64; ++i)
                    if (! std::isfinite (floats.getSample (channel, i)) || std::abs (doubles.getSample (channel, i)) > 16.0)
                        ++badSamples;

            ++blocksRendered;
        } });

    // A fixed seed makes every run send the same message sequence.
    std::mt19937 random (35);

    for (int i = 0; i < 50'000; ++i)
        synth.handleMidiEvent (randomMessage (random));

    midiDone = true;
    renderer.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GE (blocksRendered, 20);

    int starts = 0;

    for (auto* voice : voices)
        starts += voice->starts;

    EXPECT_GT (starts, 1000);

    // No tail-off is allowed here, so each voice is expected to end its note at once.
    synth.allNotesOff (0, false);

    for (auto* voice : voices)
        EXPECT_FALSE (voice->isVoiceActive());
}
