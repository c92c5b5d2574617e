/*
 * Turns a window length in milliseconds into samples, and measures the RMS level in dB of a span
 * of a buffer over all its channels together, with -100 dB for silence or nothing to measure.
 */
#include "sound/RmsMeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kalvor::pluginhost
{
    int measureRmsWindowSamples (double sampleRate, int windowMs)
    {
        if (windowMs < 1 || windowMs > 1000)
            throw std::invalid_argument ("RMS window must be between 1 and 1000 ms");

        // At 44100 Hz, 10 ms gives 441 samples; 1 ms at 22050 Hz gives 22.05, rounded to 22. A
        // rate of zero gives 0 and throws below.
        const auto samples = static_cast<double> (windowMs) * sampleRate / 1000.0;

        if (! std::isfinite (samples) || samples <= 0.0 || samples > static_cast<double> (std::numeric_limits<int>::max()))
            throw std::invalid_argument ("Invalid sample rate for RMS measurement");

        // nearbyint follows the default rounding mode: to nearest, halves to even.
        return std::max (1, static_cast<int> (std::nearbyint (samples)));
    }

    float measureRmsDb (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
    {
        const auto length = buffer.getNumSamples();

        // Written as numSamples > length - startSample so the check itself cannot overflow int.
        if (startSample < 0 || numSamples < 0 || startSample > length || numSamples > length - startSample)
            throw std::out_of_range ("RMS measurement is outside the audio buffer");

        const auto numChannels = buffer.getNumChannels();

        if (numSamples == 0 || numChannels == 0)
            return -100.0f;

        double sumOfSquares = 0.0;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel, startSample);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto value = static_cast<double> (samples[i]);
                sumOfSquares += value * value;
            }
        }

        // One mean over every sample of every channel; 10 log10 of the mean square equals 20 log10
        // of the RMS. A constant 0.5 gives 0.25 and about -6.02 dB.
        const auto mean = sumOfSquares / (static_cast<double> (numChannels) * static_cast<double> (numSamples));

        // Written as a negation so a NaN mean also gives -100 dB.
        if (! (mean > 0.0))
            return -100.0f;

        return static_cast<float> (std::max (10.0 * std::log10 (mean), -100.0));
    }
} // namespace kalvor::pluginhost
