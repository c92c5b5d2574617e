#pragma once

#include "tools/testinstrument/TestInstrumentDesign.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <optional>

namespace kalvor::testinstrument
{
    /** Where a block's sound goes: one pointer per channel of each bus, null where the bus
        is disabled. The sound adds to what is there. */
    struct SoundOutputs
    {
        float* mainLeft = nullptr;
        float* mainRight = nullptr;
        float* kick = nullptr;
        float* snareLeft = nullptr;
        float* snareRight = nullptr;
        float* unnamed = nullptr;
        std::array<float*, 4> ambience {};
    };

    /** The instrument's voices: kick and snare hits, the hi-hat, the sustained note per
        channel, the drone and the click.

        Every voice is a function of the samples since its start, rendered sample by
        sample, so the output does not depend on how the timeline is cut into blocks.
        Hits end on an exact 0.0f. Allocates nothing after construction.
    */
    class TestInstrumentSound
    {
    public:
        /** Silences every voice and forgets controller positions and round-robin turns. */
        void reset (double newSampleRate);

        void setRoundRobin (bool shouldAlternate) noexcept { roundRobin = shouldAlternate; }
        void setHiHatMode (HiHatMode mode, int ringingValue) noexcept
        {
            hiHatMode = mode;
            hiHatRingingValue = ringingValue;
        }

        /** Takes one MIDI message at the current position. Returns the note of a note-on
            the instrument emits in reply (controller 22), if any. */
        std::optional<int> handle (const juce::MidiMessage& message);

        /** Adds the next numSamples samples of every voice at outputs + start. */
        void render (const SoundOutputs& outputs, int start, int numSamples);

    private:
        struct Hit
        {
            bool snare = false;
            bool reachesUnnamedBus = false;
            float gain = 0.0f;
            int age = 0; // negative during the velocity's onset delay
            int length = 0;
            double omega = 0.0;
            double overtoneOmega = 0.0;
            std::uint32_t noiseSeed = 0;
        };

        struct HiHat
        {
            bool active = false;
            std::int64_t remaining = 0; // negative: rings until choked
            float magnitude = 0.0f;
            std::int64_t age = 0;
        };

        struct Sustain
        {
            bool sounding = false;
            bool held = false;
            std::int64_t age = 0;
            int releaseLeft = 0;
        };

        void startHit (int note, int velocity);
        void startHiHat (int velocity);
        float renderHit (const Hit& hit) const noexcept;
        bool nextTurn (int note) noexcept;
        double omegaOf (double hertz) const noexcept;

        double sampleRate = 48000.0;
        bool roundRobin = false;
        HiHatMode hiHatMode = HiHatMode::plateaus;
        int hiHatRingingValue = 64;
        int hiHatControllerValue = 0;
        std::array<bool, 128> alternateTurn {};

        std::array<Hit, 64> hits {};
        int hitCount = 0;
        HiHat hiHat;
        std::array<Sustain, 16> sustains {};
        int sustainReleaseSamples = 1;

        bool droneOn = false;
        std::int64_t droneAge = 0;
        int clickLeft = 0;
        int clickLength = 1;
    };
} // namespace kalvor::testinstrument
