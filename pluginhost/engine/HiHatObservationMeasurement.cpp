/*
 * Turns one captured hit into per-bus ring-time measurements for the opening analysis. Each bus's
 * envelope at a sample is the largest absolute value over its channels. A bus counts as sounding
 * when enough samples rise above the larger of an absolute floor and a fraction of its own peak,
 * and its ring time runs from the first to the last such sample. Invalid settings, a mismatched
 * capture or a non-finite sample throw std::invalid_argument instead of giving a partial result.
 */
#include "pluginhost/engine/HiHatOpeningAnalysis.h"

#include "pluginhost/engine/StereoDetection.h"

#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        /** The largest magnitude over a bus's channels at one sample. */
        float envelopeAt (const juce::AudioBuffer<float>& audio, int sample)
        {
            float envelope = 0.0f;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                const auto value = audio.getSample (channel, sample);

                // A NaN or infinity would corrupt the peak and every threshold comparison, so the
                // whole measurement fails instead.
                if (! std::isfinite (value))
                    throw std::invalid_argument ("Hi-hat discovery capture contains a non-finite audio sample");

                envelope = std::max (envelope, std::abs (value));
            }

            return envelope;
        }

        // Sample-count thresholds are at least 1, so an extremely short confirmation time still
        // requires one sample.
        struct Thresholds
        {
            float absoluteFloor = 0.0f;
            float relativeFactor = 0.0f;
            int minimumSounding = 1;
            int minimumSilentTail = 1;
            double sampleRate = 0.0;
        };

        HiHatBusObservation measureBus (const CapturedBus& bus, int sampleCount, const Thresholds& thresholds)
        {
            // Every bus must have at least one channel and exactly the capture's sample count,
            // because envelopeAt indexes it up to sampleCount.
            if (bus.audio.getNumChannels() < 1 || bus.audio.getNumSamples() != sampleCount)
                throw std::invalid_argument ("Hi-hat discovery capture contains an invalid output bus");

            HiHatBusObservation observation;
            observation.busIndex = bus.busIndex;
            observation.busName = bus.busName;

            for (int i = 0; i < sampleCount; ++i)
                observation.peak = std::max (observation.peak, envelopeAt (bus.audio, i));

            // A peak at or below the absolute floor leaves the observation undetected, with no
            // start, end or duration.
            if (observation.peak <= thresholds.absoluteFloor)
                return observation;

            // With relative gain g the threshold is g × peak, but never below the absolute floor,
            // so quiet buses use the absolute floor.
            const auto threshold = std::max (thresholds.relativeFactor * observation.peak, thresholds.absoluteFloor);
            int first = -1, last = -1, active = 0;

            for (int i = 0; i < sampleCount; ++i)
            {
                if (envelopeAt (bus.audio, i) > threshold)
                {
                    if (first < 0)
                        first = i;

                    last = i;
                    ++active;
                }
            }

            // Counts every sample above the threshold, not a consecutive run, so scattered clicks
            // can add up to the minimum.
            if (active < thresholds.minimumSounding)
                return observation;

            observation.audioDetected = true;
            observation.firstActiveSample = first;
            observation.activeEndSample = last + 1;
            // Inclusive span: first 100 and last 44199 at 44100 Hz give 44100 samples, exactly 1.0
            // s.
            observation.tailDurationSeconds = (last - first + 1) / thresholds.sampleRate;
            // The samples after the last active one must cover the silent-tail minimum; otherwise
            // the capture ended while the bus was still ringing.
            observation.tailComplete = sampleCount - last - 1 >= thresholds.minimumSilentTail;
            return observation;
        }
    } // namespace

    HiHatObservation measureHiHatObservation (const HiHatDiscoverySettings& settings, int ccValue, const CaptureResult& capture)
    {
        if (const auto problem = validateHiHatDiscoverySettings (settings); problem.isNotEmpty())
            throw std::invalid_argument (problem.toStdString());

        if (ccValue < 0 || ccValue > 127)
            throw std::invalid_argument ("Hi-hat discovery CC value must be between 0 and 127");

        // Rates are compared loosely: a device may report 44100 as 44100.0000001.
        if (! std::isfinite (capture.sampleRate) || capture.sampleRate <= 0.0 || std::abs (capture.sampleRate - settings.sampleRate) > 0.5)
            throw std::invalid_argument ("Hi-hat discovery capture has an unexpected sample rate");

        if (capture.sampleCount < 0)
            throw std::invalid_argument ("Hi-hat discovery capture has a negative sample count");

        Thresholds thresholds;
        thresholds.absoluteFloor = decibelsToGainWithSilenceFloor (settings.tailFloorDb);
        thresholds.relativeFactor = decibelsToGainWithSilenceFloor (settings.relativeTailFloorDb);
        // At 44100 Hz the default 0.003 s rounds to 132 sounding samples and 0.05 s to 2205 silent
        // tail samples.
        thresholds.minimumSounding = std::max (1, static_cast<int> (std::lround (settings.sampleRate * settings.audioConfirmationSeconds)));
        thresholds.minimumSilentTail = std::max (1, static_cast<int> (std::lround (settings.sampleRate * settings.tailConfirmationSeconds)));
        thresholds.sampleRate = settings.sampleRate;

        HiHatObservation observation;
        observation.ccValue = ccValue;
        observation.buses.reserve (capture.buses.size());

        // Buses keep the capture's order; an empty bus list yields an observation with no buses.
        for (const auto& bus : capture.buses)
            observation.buses.push_back (measureBus (bus, capture.sampleCount, thresholds));

        return observation;
    }
} // namespace kalvor::pluginhost
