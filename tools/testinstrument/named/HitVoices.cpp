/*
 * Plays overlapping decaying sine hits. prepare fixes the sample rate and clears every voice.
 * start takes voices in turn from the fixed ring of 16, so a seventeenth hit replaces the one
 * started longest ago. next advances each sounding voice by one sample and sums them. A voice
 * falls silent once position reaches length, so a cleared voice with length 0 adds nothing.
 */
#include "tools/testinstrument/named/HitVoices.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <cmath>
#include <numbers>

namespace kalvor::testinstrument::named
{
    void HitVoices::prepare (double newSampleRate)
    {
        // A non-positive rate would divide by zero in start, so it falls back to 44100.
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        reset();
    }

    void HitVoices::reset()
    {
        voices.fill ({});
    }

    void HitVoices::start (int note, float velocity)
    {
        auto& voice = voices[nextVoice];
        nextVoice = (nextVoice + 1) % voices.size();

        voice.position = 0;
        voice.length = static_cast<int> (std::lround (hitSeconds * sampleRate));
        // Note 60 sounds at 220 Hz and each octave doubles it, so note 72 gives 440 Hz and note 48
        // gives 110 Hz.
        voice.phaseStep = 2.0 * std::numbers::pi * 220.0 * std::pow (2.0, (note - 60) / 12.0) / sampleRate;
        voice.level = velocity;
    }

    float HitVoices::next()
    {
        double sum = 0.0;

        for (auto& voice : voices)
        {
            if (voice.position >= voice.length)
                continue;

            // The level falls linearly towards zero; with length 100, position 50 plays at half
            // the velocity.
            const auto fade = 1.0 - static_cast<double> (voice.position) / voice.length;
            sum += voice.level * fade * std::sin (voice.phaseStep * voice.position);
            ++voice.position;
        }

        return static_cast<float> (sum);
    }
} // namespace kalvor::testinstrument::named
