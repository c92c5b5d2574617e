/*
 * Measures how far two channels differ, relative to the louder one, over the samples above a
 * floor. DifferenceSums is the only scalar accumulator. The single measurement uses it for the
 * whole range. The paired measurement uses it for the tail after its SSE loop on JUCE_INTEL
 * builds, and for every sample on other builds, so both add in the same order.
 * detectMonoCompatibleStereo checks its settings, cuts the range to the buffer, converts the floor
 * from dB and turns the measurement into a verdict.
 */
#include "pluginhost/engine/StereoDetection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if JUCE_INTEL
    #include <emmintrin.h>
#endif

namespace kalvor::pluginhost
{
    namespace
    {
        /** The running sums of one measurement. Their order is part of the result: every
            sample above the floor is added in turn, so that any way of measuring gives the
            same last bits. */
        struct DifferenceSums
        {
            double left = 0.0, right = 0.0, difference = 0.0;
            int counted = 0;

            void addFrom (const float* leftSamples, const float* rightSamples, int first, int end, float signalFloor) noexcept
            {
                for (int i = first; i < end; ++i)
                {
                    const auto l = leftSamples[i];
                    const auto r = rightSamples[i];

                    // With a NaN on the left, std::max returns it and the sample is counted; a NaN
                    // on the right is counted only when the left is above the floor.
                    if (std::max (std::abs (l), std::abs (r)) <= signalFloor)
                        continue;

                    // Each float is widened first, so l*l and r*r are exact in double; the running
                    // sums are where rounding happens.
                    const auto d = static_cast<double> (l) - static_cast<double> (r);
                    left += static_cast<double> (l) * l;
                    right += static_cast<double> (r) * r;
                    difference += d * d;
                    ++counted;
                }
            }

            StereoDifference result() const noexcept
            {
                if (counted == 0)
                    return {};

                // Example: left RMS 0.5 with the right silent over the counted samples gives a
                // difference RMS of 0.5, so the value is 0.5 / 0.5 = 1.
                const auto louder = std::max (std::sqrt (left / counted), std::sqrt (right / counted));

                // The negated comparison turns away a NaN RMS as well as zero.
                if (! (louder > 0.0))
                    return {};

                return { std::sqrt (difference / counted) / louder, counted };
            }
        };

        bool canMeasure (const float* left, const float* right, int sampleCount, float signalFloor) noexcept
        {
            // A NaN floor fails isfinite, so it is rejected along with infinities and negatives.
            return left != nullptr && right != nullptr && sampleCount > 0 && std::isfinite (signalFloor) && signalFloor >= 0.0f;
        }
    } // namespace

    StereoDifference measureStereoDifference (const float* left, const float* right, int sampleCount, float signalFloor)
    {
        if (! canMeasure (left, right, sampleCount, signalFloor))
            return {};

        DifferenceSums sums;
        sums.addFrom (left, right, 0, sampleCount, signalFloor);
        return sums.result();
    }

    std::array<StereoDifference, 2> measureStereoDifferences (const float* leftA, const float* rightA, const float* leftB, const float* rightB, int sampleCount, float signalFloor) noexcept
    {
        // When either pair cannot be measured, each pair is measured on its own, so a valid pair
        // still gets its result and the invalid one gets the empty result.
        if (! canMeasure (leftA, rightA, sampleCount, signalFloor) || ! canMeasure (leftB, rightB, sampleCount, signalFloor))
            return { measureStereoDifference (leftA, rightA, sampleCount, signalFloor),
                     measureStereoDifference (leftB, rightB, sampleCount, signalFloor) };

        DifferenceSums a, b;
        int i = 0;

#if JUCE_INTEL
        // Lane 0 carries pair A's sums, lane 1 pair B's, one sample of each per addition, in
        // the samples' order. A sample under the floor is zeroed before it is widened: its
        // squares then add +0.0, which leaves a sum of squares as it was.
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // The floor is broadcast to all four lanes; the magnitude mask above clears the sign bit,
        // which gives absolute values.
        const auto floor = _mm_set1_ps (signalFloor);
        auto leftSums = _mm_setzero_pd(), rightSums = _mm_setzero_pd(), differenceSums = _mm_setzero_pd();
        auto countedA = _mm_setzero_si128(), countedB = _mm_setzero_si128();

        const auto addSample = [&] (__m128d l, __m128d r)
        {
            const auto d = _mm_sub_pd (l, r);
            leftSums = _mm_add_pd (leftSums, _mm_mul_pd (l, l));
            rightSums = _mm_add_pd (rightSums, _mm_mul_pd (r, r));
            differenceSums = _mm_add_pd (differenceSums, _mm_mul_pd (d, d));
        };

        for (; i + 4 <= sampleCount; i += 4)
        {
            auto la = _mm_loadu_ps (leftA + i), ra = _mm_loadu_ps (rightA + i);
            auto lb = _mm_loadu_ps (leftB + i), rb = _mm_loadu_ps (rightB + i);

            // Kept where the larger magnitude is above the floor, as std::max picks it (the
            // left one when either is not a number), or is not a number itself.
            const auto keepA = _mm_cmpnle_ps (_mm_max_ps (_mm_and_ps (ra, magnitude), _mm_and_ps (la, magnitude)), floor);
            const auto keepB = _mm_cmpnle_ps (_mm_max_ps (_mm_and_ps (rb, magnitude), _mm_and_ps (lb, magnitude)), floor);
            la = _mm_and_ps (la, keepA);
            ra = _mm_and_ps (ra, keepA);
            lb = _mm_and_ps (lb, keepB);
            rb = _mm_and_ps (rb, keepB);
            // A kept lane's mask is all ones, which is -1 as an integer, so subtracting it adds
            // one per kept sample.
            countedA = _mm_sub_epi32 (countedA, _mm_castps_si128 (keepA));
            countedB = _mm_sub_epi32 (countedB, _mm_castps_si128 (keepB));

            // unpacklo gives A0 B0 A1 B1 and unpackhi A2 B2 A3 B3. Widening the low half and then
            // the half moved down feeds samples 0, 1, 2 and 3 in order, as the scalar loop would.
            const auto left01 = _mm_unpacklo_ps (la, lb), left23 = _mm_unpackhi_ps (la, lb);
            const auto right01 = _mm_unpacklo_ps (ra, rb), right23 = _mm_unpackhi_ps (ra, rb);
            addSample (_mm_cvtps_pd (left01), _mm_cvtps_pd (right01));
            addSample (_mm_cvtps_pd (_mm_movehl_ps (left01, left01)), _mm_cvtps_pd (_mm_movehl_ps (right01, right01)));
            addSample (_mm_cvtps_pd (left23), _mm_cvtps_pd (right23));
            addSample (_mm_cvtps_pd (_mm_movehl_ps (left23, left23)), _mm_cvtps_pd (_mm_movehl_ps (right23, right23)));
        }

        // These are aligned because _mm_store_pd and _mm_store_si128 need 16-byte aligned
        // destinations.
        alignas (16) double lanes[2];
        alignas (16) std::int32_t counts[4];
        const auto laneOf = [&] (__m128d sums, int lane)
        {
            _mm_store_pd (lanes, sums);
            return lanes[lane];
        };
        const auto countOf = [&] (__m128i counted)
        {
            _mm_store_si128 (reinterpret_cast<__m128i*> (counts), counted);
            return counts[0] + counts[1] + counts[2] + counts[3];
        };

        // The aggregate order is left, right, difference, counted, which is the member order of
        // DifferenceSums.
        a = { laneOf (leftSums, 0), laneOf (rightSums, 0), laneOf (differenceSums, 0), countOf (countedA) };
        b = { laneOf (leftSums, 1), laneOf (rightSums, 1), laneOf (differenceSums, 1), countOf (countedB) };
#endif

        // Picks up the last zero to three samples after the SSE loop, or every sample when i was
        // never advanced.
        a.addFrom (leftA, rightA, i, sampleCount, signalFloor);
        b.addFrom (leftB, rightB, i, sampleCount, signalFloor);
        return { a.result(), b.result() };
    }

    MonoDetection detectMonoCompatibleStereo (const juce::AudioBuffer<float>& buffer,
                                              int startSample,
                                              int sampleCount,
                                              const MonoDetectionSettings& settings)
    {
        if (buffer.getNumChannels() < 2)
            throw std::invalid_argument ("Stereo difference detection needs two channels");

        if (! std::isfinite (settings.monoDifferenceThreshold) || settings.monoDifferenceThreshold < 0.0)
            throw std::invalid_argument ("Mono difference threshold must be finite and non-negative");

        if (! std::isfinite (settings.signalFloorDb))
            throw std::invalid_argument ("Meaningful signal floor must be finite");

        const auto length = buffer.getNumSamples();
        // Example: with 1000 samples, start 1200 and count 50 give start 1000 and count 0, so the
        // verdict is 0; a negative start begins at 0.
        const auto start = std::clamp (startSample, 0, length);
        const auto count = sampleCount > 0 ? std::min (sampleCount, length - start) : 0;

        const auto measured = measureStereoDifference (buffer.getReadPointer (0) + start,
                                                       buffer.getReadPointer (1) + start,
                                                       count,
                                                       decibelsToGainWithSilenceFloor (settings.signalFloorDb));

        // With nothing measured, the verdict is 0 and the value is that of the empty result.
        if (measured.sampleCount == 0)
            return { 0, measured.value, 0 };

        // The test is strict: a difference equal to the threshold counts as stereo, and a
        // threshold of 0 never yields mono.
        return { measured.value < settings.monoDifferenceThreshold ? 1 : 2, measured.value, measured.sampleCount };
    }

    float decibelsToGainWithSilenceFloor (float decibels)
    {
        // Example: -6 dB gives about 0.501. A NaN level fails the comparison and also gives 0.
        return decibels > -200.0f ? static_cast<float> (std::pow (10.0, static_cast<double> (decibels) * 0.05)) : 0.0f;
    }
} // namespace kalvor::pluginhost
