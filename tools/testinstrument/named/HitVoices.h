#pragma once

#include <array>

namespace kalvor::testinstrument::named
{
    /** The named instrument's sound: each note-on starts a decaying sine of hitSeconds
        at its velocity's level, pitched by its note; hits overlap up to a fixed count. */
    class HitVoices
    {
    public:
        void prepare (double sampleRate);
        void reset();

        /** Starts a hit on the next sample; velocity 0 to 1. */
        void start (int note, float velocity);

        /** The next sample of all sounding hits together. */
        float next();

    private:
        struct Voice
        {
            int position = 0;
            int length = 0; // 0: silent
            double phaseStep = 0.0;
            float level = 0.0f;
        };

        std::array<Voice, 16> voices {};
        std::size_t nextVoice = 0;
        double sampleRate = 44100.0;
    };
} // namespace kalvor::testinstrument::named
