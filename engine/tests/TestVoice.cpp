/*
 * Implements the tests' sound and voice. The sound matches its note list, or every note when the
 * list is empty. The voice plays only sounds of its own kind and renders a sine at the note's
 * pitch scaled by velocity, fading linearly after a stop with tail-off. Along the way it counts
 * starts, stops and renders and records the last value of each message it was given.
 */
#include "engine/tests/TestVoice.h"

#include <algorithm>
#include <cmath>

namespace enginetest
{
    TestSound::TestSound (std::vector<int> notesToPlay, int soundKind)
        : notes (std::move (notesToPlay)),
          kind (soundKind)
    {
    }

    bool TestSound::appliesToNote (int midiNoteNumber)
    {
        // An empty list makes the sound answer every note.
        return notes.empty() || std::find (notes.begin(), notes.end(), midiNoteNumber) != notes.end();
    }

    bool TestSound::appliesToChannel (int)
    {
        return true;
    }

    TestVoice::TestVoice (int soundKind, int tail)
        : kind (soundKind),
          tailLength (tail)
    {
    }

    bool TestVoice::canPlaySound (KalvorSynthesiserSound* sound)
    {
        const auto* testSound = dynamic_cast<TestSound*> (sound);
        // dynamic_cast yields null for any other sound type, which the voice then declines.
        return testSound != nullptr && testSound->kind == kind;
    }

    void TestVoice::startNote (int midiNoteNumber, float velocity, KalvorSynthesiserSound*, int pitchWheel)
    {
        ++starts;
        startPitchWheel = pitchWheel;
        level = velocity;
        phase = 0.0;
        // Radians per sample: note 69 (440 Hz) at 48 kHz steps 2π·440/48000 ≈ 0.0576; the max
        // keeps an unset sample rate of 0 from dividing by zero.
        phaseStep = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber) / std::max (getSampleRate(), 1.0);
        // A new note cancels any tail still running.
        tailRemaining = 0;
    }

    void TestVoice::stopNote (float velocity, bool allowTailOff)
    {
        ++stops;
        lastStopVelocity = velocity;
        lastStopAllowedTail = allowTailOff;

        if (allowTailOff && tailLength > 0)
        {
            // A second tail-off stop during a tail does not restart the fade.
            if (tailRemaining == 0)
                tailRemaining = tailLength;
        }
        else
        {
            // A stop without tail-off, or a voice with no tail, frees the voice at once.
            tailRemaining = 0;
            clearCurrentNote();
        }
    }

    void TestVoice::controllerMoved (int controller, int value)
    {
        lastController = controller;
        lastControllerValue = value;
    }

    void TestVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
    {
        ++renders;

        for (int i = 0; i < numSamples; ++i)
        {
            auto gain = level;

            if (tailRemaining > 0)
            {
                // The gain falls linearly: with a tail of 3, the samples written are at 3/3 and
                // 2/3 of the level, and the third step clears the note and returns before writing.
                gain *= static_cast<float> (tailRemaining) / static_cast<float> (tailLength);

                if (--tailRemaining == 0)
                {
                    clearCurrentNote();
                    return;
                }
            }

            const auto sample = gain * static_cast<float> (std::sin (phase));
            phase += phaseStep;

            // addSample mixes the same value onto every channel rather than overwriting it.
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                output.addSample (channel, startSample + i, sample);
        }
    }
} // namespace enginetest
