#pragma once

#include "engine/KalvorSynthesiser.h"

#include <vector>

namespace enginetest
{
    /** A sound of the tests: answers to its notes (every note when none are given) and
        every channel, and is played only by voices of its kind. */
    class TestSound final : public KalvorSynthesiserSound
    {
    public:
        explicit TestSound (std::vector<int> notesToPlay = {}, int soundKind = 0);

        bool appliesToNote (int midiNoteNumber) override;
        bool appliesToChannel (int midiChannel) override;
        void* getAttachment() const override { return nullptr; }

        const std::vector<int> notes;
        const int kind;
    };

    /** A voice of the tests: a sine at the note's pitch, as loud as the velocity, with an
        optional linear tail. It keeps what the synthesiser told it, to be checked. */
    class TestVoice final : public KalvorSynthesiserVoice
    {
    public:
        /** Plays sounds of the kind; a stop with tail-off lets it ring for `tail` samples
            (0 ends the note at once). */
        explicit TestVoice (int soundKind = 0, int tail = 0);

        bool canPlaySound (KalvorSynthesiserSound*) override;
        void startNote (int midiNoteNumber, float velocity, KalvorSynthesiserSound*, int pitchWheel) override;
        void stopNote (float velocity, bool allowTailOff) override;
        void pitchWheelMoved (int newValue) override { lastPitchWheel = newValue; }
        void controllerMoved (int controller, int value) override;
        void aftertouchChanged (int value) override { lastAftertouch = value; }
        void channelPressureChanged (int value) override { lastChannelPressure = value; }
        void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
        using KalvorSynthesiserVoice::renderNextBlock;

        /** True while the note rings out after a stop with tail-off. */
        bool isTailingOff() const noexcept { return tailRemaining > 0; }

        const int kind;
        const int tailLength;
        int starts = 0;
        int renders = 0;
        int stops = 0;
        float lastStopVelocity = -1.0f;
        bool lastStopAllowedTail = false;
        int startPitchWheel = -1;
        int lastPitchWheel = -1;
        int lastController = -1;
        int lastControllerValue = -1;
        int lastAftertouch = -1;
        int lastChannelPressure = -1;

    private:
        double phase = 0.0;
        double phaseStep = 0.0;
        float level = 0.0f;
        int tailRemaining = 0;
    };
} // namespace enginetest
