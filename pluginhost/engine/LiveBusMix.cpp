#include "pluginhost/engine/LiveBusMix.h"

#include <algorithm>
#include <cmath>

#if JUCE_INTEL
    #include <emmintrin.h>
#endif

namespace kalvor::pluginhost::livebusmix
{
    namespace
    {
        // A sample that is not a number is passed over by the peak; an infinite one makes it
        // infinite.
        float strongerMagnitude (float peak, float sample) noexcept
        {
            return std::max (peak, std::abs (sample));
        }

#if JUCE_INTEL
        float largestLane (__m128 lanes) noexcept
        {
            lanes = _mm_max_ps (lanes, _mm_movehl_ps (lanes, lanes));
            lanes = _mm_max_ss (lanes, _mm_shuffle_ps (lanes, lanes, 1));
            return _mm_cvtss_f32 (lanes);
        }
#endif

        /** One channel's peak, while adding it into up to two device outputs (either may be
            null). Eight samples at a time in two running maxima, so that no chain of
            comparisons holds the pass up. */
        float measureAndAdd (const float* channel, float* first, float* second, int numSamples) noexcept
        {
            float peak = 0.0f;
            int i = 0;

#if JUCE_INTEL
            const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            auto peakA = _mm_setzero_ps(), peakB = _mm_setzero_ps();

            for (; i + 8 <= numSamples; i += 8)
            {
                const auto a = _mm_loadu_ps (channel + i);
                const auto b = _mm_loadu_ps (channel + i + 4);

                // The running maximum comes second: it is what a comparison with NaN keeps.
                peakA = _mm_max_ps (_mm_and_ps (a, magnitude), peakA);
                peakB = _mm_max_ps (_mm_and_ps (b, magnitude), peakB);

                for (auto* target : { first, second })
                {
                    if (target != nullptr)
                    {
                        _mm_storeu_ps (target + i, _mm_add_ps (_mm_loadu_ps (target + i), a));
                        _mm_storeu_ps (target + i + 4, _mm_add_ps (_mm_loadu_ps (target + i + 4), b));
                    }
                }
            }

            peak = largestLane (_mm_max_ps (peakA, peakB));
#endif

            for (; i < numSamples; ++i)
            {
                peak = strongerMagnitude (peak, channel[i]);

                for (auto* target : { first, second })
                    if (target != nullptr)
                        target[i] += channel[i];
            }

            return peak;
        }

        /** Both channels' peak, while adding them at half gain into one device output, the
            left channel's half before the right's. */
        float measureAndAddHalves (const float* left, const float* right, float* target, int numSamples) noexcept
        {
            float peak = 0.0f;
            int i = 0;

#if JUCE_INTEL
            const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const auto half = _mm_set1_ps (0.5f);
            auto peakLeft = _mm_setzero_ps(), peakRight = _mm_setzero_ps();

            for (; i + 4 <= numSamples; i += 4)
            {
                const auto l = _mm_loadu_ps (left + i);
                const auto r = _mm_loadu_ps (right + i);
                peakLeft = _mm_max_ps (_mm_and_ps (l, magnitude), peakLeft);
                peakRight = _mm_max_ps (_mm_and_ps (r, magnitude), peakRight);
                const auto withLeft = _mm_add_ps (_mm_loadu_ps (target + i), _mm_mul_ps (l, half));
                _mm_storeu_ps (target + i, _mm_add_ps (withLeft, _mm_mul_ps (r, half)));
            }

            peak = largestLane (_mm_max_ps (peakLeft, peakRight));
#endif

            for (; i < numSamples; ++i)
            {
                peak = strongerMagnitude (strongerMagnitude (peak, left[i]), right[i]);
                target[i] = (target[i] + left[i] * 0.5f) + right[i] * 0.5f;
            }

            return peak;
        }

        float* outputOrNull (float* const* outputs, int numOutputs, int index) noexcept
        {
            return index < numOutputs ? outputs[index] : nullptr;
        }
    } // namespace

    float meterAndMix (const float* const* busChannels, int numBusChannels, float* const* outputs, int numOutputs, int numSamples) noexcept
    {
        if (numBusChannels < 1 || numSamples < 1)
            return 0.0f;

        if (numBusChannels == 2 && numOutputs == 1 && outputs[0] != nullptr)
            return measureAndAddHalves (busChannels[0], busChannels[1], outputs[0], numSamples);

        // A two-channel bus on one device output with no buffer is not heard at all.
        const bool heard = ! (numBusChannels == 2 && numOutputs == 1);
        float peak = 0.0f;

        for (int channel = 0; channel < numBusChannels; ++channel)
        {
            // A mono bus is heard in the middle: once on each of the first two outputs.
            auto* first = ! heard ? nullptr : numBusChannels == 1 ? outputOrNull (outputs, numOutputs, 0)
                                                                  : outputOrNull (outputs, numOutputs, channel);
            auto* second = heard && numBusChannels == 1 ? outputOrNull (outputs, numOutputs, 1) : nullptr;
            peak = std::max (peak, measureAndAdd (busChannels[channel], first, second, numSamples));
        }

        return peak;
    }
} // namespace kalvor::pluginhost::livebusmix
