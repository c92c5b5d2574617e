/*
 * Synthesises a small drum kit and a few test tones sample by sample, driven by MIDI messages.
 * handle updates voice state at the current position, and render advances every voice over a range
 * of samples, adding the result into whichever SoundOutputs pointers are non-null. The caller
 * interleaves the two at event positions. reset must come first, because the sample rate fixes
 * every oscillator step and every duration in samples. The voices are up to 64 kick and snare hits
 * in a compacted array, one hi-hat, one sustain voice per MIDI channel, a drone and a click.
 */
#include "tools/testinstrument/TestInstrumentSound.h"

#include <cmath>

namespace kalvor::testinstrument
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586;

        // Distinct tones per velocity layer, so that layers never look like duplicates.
        constexpr std::array<double, 4> kickHertz { 48.0, 62.0, 78.0, 96.0 };
        constexpr std::array<double, 4> snareHertz { 170.0, 190.0, 215.0, 240.0 };
        // An alternate round-robin turn raises the hit's tone by this ratio, 12% above its layer's
        // frequency.
        constexpr double alternateVariantFactor = 1.12;

        /** Deterministic white noise from a sample index and a seed, in [-1, 1). */
        float noiseAt (std::int64_t index, std::uint32_t seed) noexcept
        {
            // Hashes index + 1 together with the seed through multiply and xor-shift steps. The
            // same index and seed always give the same value, so noise repeats exactly whatever
            // the block boundaries.
            auto h = static_cast<std::uint32_t> (index + 1) * 0x9e3779b1u ^ seed;
            h ^= h >> 15;
            h *= 0x2c1b3c6du;
            h ^= h >> 12;
            h *= 0x297a2d39u;
            h ^= h >> 15;
            // The top 24 bits times 2^-23 lie in [0, 2), and subtracting 1 gives [-1, 1).
            return static_cast<float> (h >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }
    } // namespace

    void TestInstrumentSound::reset (double newSampleRate)
    {
        // A non-positive rate falls back to 48000.
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
        hitCount = 0;
        hiHat = {};
        sustains = {};
        alternateTurn = {};
        hiHatControllerValue = 0;
        droneOn = false;
        droneAge = 0;
        clickLeft = 0;
        // Clamping to at least one sample keeps the later divisions by sustainReleaseSamples and
        // clickLength away from zero. For example, 0.1 s at 48000 Hz would give 4800.
        sustainReleaseSamples = std::max (1, static_cast<int> (std::lround (sustainReleaseSeconds * sampleRate)));
        clickLength = std::max (1, static_cast<int> (std::lround (clickSeconds * sampleRate)));
    }

    double TestInstrumentSound::omegaOf (double hertz) const noexcept
    {
        // Gives the phase step in radians per sample for the given frequency.
        return twoPi * hertz / sampleRate;
    }

    // With round robin off, this returns false and leaves the turns alone. With it on, it returns
    // the note's current turn and flips it, so successive hits of one note get false, true, false
    // and so on.
    bool TestInstrumentSound::nextTurn (int note) noexcept
    {
        if (! roundRobin)
            return false;

        // The note indexes a table of 128 entries, matching MIDI notes 0..127.
        const auto alternate = alternateTurn[static_cast<std::size_t> (note)];
        alternateTurn[static_cast<std::size_t> (note)] = ! alternate;
        return alternate;
    }

    std::optional<int> TestInstrumentSound::handle (const juce::MidiMessage& message)
    {
        // A note-on with velocity 0 is not a note-on here; isNoteOff(true) handles it as a
        // note-off.
        if (message.isNoteOn())
        {
            const auto note = message.getNoteNumber();
            const auto velocity = message.getVelocity();

            if (note == sustainNote)
            {
                // MIDI channels 1..16 map to sustain slots 0..15.
                auto& sustain = sustains[static_cast<std::size_t> (message.getChannel() - 1)];
                // Starts or restarts the channel's sustain at any velocity, as sounding and held
                // with age and release at 0.
                sustain = { true, true, 0, 0 };
            }
            else if (velocity > highestSilentVelocity)
            {
                if (note == kickNote || note == snareNote)
                    startHit (note, velocity);
                else if (note == hiHatNote)
                    startHiHat (velocity);
            }
        }
        else if (message.isNoteOff (true))
        {
            if (message.getNoteNumber() == sustainNote)
            {
                auto& sustain = sustains[static_cast<std::size_t> (message.getChannel() - 1)];

                // Only a held note begins a release, so repeated note-offs do not restart the
                // fade.
                if (sustain.held)
                {
                    sustain.held = false;
                    sustain.releaseLeft = sustainReleaseSamples;
                }
            }
        }
        else if (message.isController())
        {
            const auto value = message.getControllerValue();

            switch (message.getControllerNumber())
            {
                case hiHatController:
                    // Any change of value, in either direction, chokes the hat.
                    if (value != hiHatControllerValue)
                        hiHat.active = false; // a moving pedal chokes the ringing hat

                    hiHatControllerValue = value;
                    break;

                case droneController:
                    // Restarts the drone's phase only on a switch from off to on; repeated values
                    // of 64 or more keep the phase running.
                    if (value >= 64 && ! droneOn)
                        droneAge = 0;

                    droneOn = value >= 64;
                    break;

                case clickController:
                    // Any value restarts the click from its beginning.
                    clickLeft = clickLength;
                    break;

                case emitNoteController:
                    // The controller value itself becomes the emitted note, and the sound does not
                    // change.
                    return value;

                default:
                    break;
            }
        }

        return std::nullopt;
    }

    void TestInstrumentSound::startHit (int note, int velocity)
    {
        // Hits are appended in start order, so index 0 is the oldest. Shifting down one slot drops
        // it.
        if (hitCount == static_cast<int> (hits.size()))
        {
            // Full: the oldest hit gives way.
            std::move (hits.begin() + 1, hits.end(), hits.begin());
            --hitCount;
        }

        const auto snare = note == snareNote;
        const auto layer = static_cast<std::size_t> (velocityLayer (velocity));
        const auto alternate = nextTurn (note);
        const auto variant = alternate ? alternateVariantFactor : 1.0;

        Hit hit;
        hit.snare = snare;
        hit.reachesUnnamedBus = ! snare && velocity <= unnamedBusTopVelocity;
        hit.gain = static_cast<float> (velocity) / 127.0f;
        // The hit starts at a negative age, so it stays silent through the velocity's onset delay.
        hit.age = -velocityOnsetSamples (velocity);
        hit.length = std::max (1, hitLengthSamples (note, sampleRate));
        hit.omega = omegaOf ((snare ? snareHertz[layer] : kickHertz[layer]) * variant);
        // The overtone ratio rises with the layer, from 2.7 at layer 0 to 3.6 at layer 3.
        hit.overtoneOmega = hit.omega * (2.7 + 0.3 * static_cast<double> (layer));
        // Each layer and turn gets its own seed, so the noise differs between them.
        hit.noiseSeed = static_cast<std::uint32_t> (0x5eed0000u + layer * 2u + (alternate ? 1u : 0u));
        hits[static_cast<std::size_t> (hitCount++)] = hit;
    }

    void TestInstrumentSound::startHiHat (int velocity)
    {
        auto seconds = hiHatRingSeconds (hiHatMode, hiHatControllerValue, hiHatRingingValue);
        // The turn flips even when the ring time is not positive, so alternation stays in step.
        const auto alternate = nextTurn (hiHatNote);

        if (roundRobin && seconds > 0.0)
            seconds += alternate ? -hiHatRoundRobinSeconds : hiHatRoundRobinSeconds;

        hiHat.active = true;
        hiHat.age = 0;
        hiHat.magnitude = 0.4f * static_cast<float> (velocity) / 127.0f;
        // A negative time becomes -1, which keeps the hat ringing until a pedal change chokes it.
        hiHat.remaining = seconds < 0.0 ? -1 : std::llround (seconds * sampleRate);
    }

    float TestInstrumentSound::renderHit (const Hit& hit) const noexcept
    {
        if (hit.age < 0)
            return 0.0f;

        const auto n = static_cast<double> (hit.age);
        // rest falls from 1 towards 0 over the hit's length. The snare's envelope is cubed and the
        // kick's is squared.
        const auto rest = 1.0 - n / static_cast<double> (hit.length);

        if (hit.snare)
        {
            const auto envelope = rest * rest * rest;
            const auto tone = 0.45 * std::sin (hit.omega * n);
            const auto noise = 0.55 * static_cast<double> (noiseAt (hit.age, hit.noiseSeed));
            return static_cast<float> (hit.gain * envelope * (tone + noise));
        }

        const auto envelope = rest * rest;
        return static_cast<float> (hit.gain * envelope * (std::sin (hit.omega * n) + 0.35 * std::sin (hit.overtoneOmega * n)));
    }

    void TestInstrumentSound::render (const SoundOutputs& out, int start, int numSamples)
    {
        // These steps depend only on the sample rate, so they are computed once per call.
        const auto droneOmega = omegaOf (110.0);
        const auto sustainOmega = omegaOf (220.0);
        const auto clickOmega = omegaOf (1000.0);

        for (int i = start; i < start + numSamples; ++i)
        {
            float kick = 0.0f, unnamed = 0.0f, snare = 0.0f;

            // Each hit adds to the kick or snare sum and ages by one. Only kicks up to
            // unnamedBusTopVelocity also feed the unnamed bus.
            for (int h = 0; h < hitCount; ++h)
            {
                auto& hit = hits[static_cast<std::size_t> (h)];
                const auto value = renderHit (hit);

                if (hit.snare)
                {
                    snare += value;
                }
                else
                {
                    kick += value;

                    if (hit.reachesUnnamedBus)
                        unnamed += value;
                }

                ++hit.age;
            }

            // Hits that have played their length are gone, so what follows is exact silence.
            for (int h = hitCount; --h >= 0;)
            {
                if (hits[static_cast<std::size_t> (h)].age >= hits[static_cast<std::size_t> (h)].length)
                {
                    std::move (hits.begin() + h + 1, hits.begin() + hitCount, hits.begin() + h);
                    --hitCount;
                }
            }

            float hatLeft = 0.0f, hatRight = 0.0f;

            if (hiHat.active)
            {
                // A square wave that changes sign every 16 samples: ages 0-15 are positive and
                // ages 16-31 are negative.
                hatLeft = ((hiHat.age / 16) & 1) != 0 ? -hiHat.magnitude : hiHat.magnitude;
                hatRight = -0.75f * hatLeft;
                ++hiHat.age;

                // A positive remaining counts down to 0 and stops the hat. A negative value never
                // reaches 0.
                if (hiHat.remaining > 0 && --hiHat.remaining == 0)
                    hiHat.active = false;
            }

            float sustained = 0.0f;

            for (auto& sustain : sustains)
            {
                if (! sustain.sounding)
                    continue;

                auto level = 0.25 * std::sin (sustainOmega * static_cast<double> (sustain.age));

                if (! sustain.held)
                {
                    // A released note fades linearly. With a release of 4800 samples, the first
                    // released sample is at full level, the next at 4799/4800, and the note stops
                    // when releaseLeft reaches 0.
                    level *= static_cast<double> (sustain.releaseLeft) / sustainReleaseSamples;

                    if (--sustain.releaseLeft <= 0)
                        sustain.sounding = false;
                }

                sustained += static_cast<float> (level);
                ++sustain.age;
            }

            float drone = 0.0f;

            if (droneOn)
                drone = static_cast<float> (0.2 * std::sin (droneOmega * static_cast<double> (droneAge++)));

            float click = 0.0f;

            if (clickLeft > 0)
            {
                const auto age = clickLength - clickLeft;
                // Decays linearly from full level to 1/clickLength over clickLength samples.
                click = static_cast<float> (0.3 * std::sin (clickOmega * age) * clickLeft / clickLength);
                --clickLeft;
            }

            if (out.mainLeft != nullptr)
                out.mainLeft[i] += 0.6f * kick + 0.5f * snare + hatLeft + sustained + drone + click;

            // The snare goes to the right channel in opposite polarity, and the other voices are
            // panned by weight.
            if (out.mainRight != nullptr)
                out.mainRight[i] += 0.3f * kick - 0.5f * snare + hatRight + 0.5f * sustained + 0.7f * drone + 0.5f * click;

            if (out.kick != nullptr)
                out.kick[i] += kick;

            if (out.snareLeft != nullptr)
                out.snareLeft[i] += snare;

            if (out.snareRight != nullptr)
                out.snareRight[i] += snare;

            if (out.unnamed != nullptr)
                out.unnamed[i] += 0.8f * unnamed;

            constexpr std::array<float, 4> ambienceKick { 0.30f, 0.20f, 0.15f, 0.10f };
            constexpr std::array<float, 4> ambienceSnare { 0.20f, 0.30f, 0.10f, 0.15f };

            // Each ambience channel gets its own mix of kick and snare.
            for (std::size_t c = 0; c < out.ambience.size(); ++c)
                if (out.ambience[c] != nullptr)
                    out.ambience[c][i] += ambienceKick[c] * kick + ambienceSnare[c] * snare;
        }
    }
} // namespace kalvor::testinstrument
