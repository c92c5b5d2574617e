#pragma once

#include "pluginhost/engine/SampleSimilarityRecords.h"
#include "pluginhost/engine/SampleSimilaritySettings.h"

#include <functional>
#include <vector>

namespace kalvor::pluginhost
{
    /** The order of the FFT the analysis uses: its size is the smallest power of two of at
        least twice `analysisSamples`, and at least 2. */
    int sampleSimilarityFftOrder (int analysisSamples);

    /** Finds the captures of one sweep that are copies of one another.

        Every pair of captures whose lengths are close enough is compared by normalised
        cross-correlation of its opening (compareCapturePair); matching pairs are gathered
        into groups, each around its lowest capture index, which a match with every other
        member links directly.

        Runs on the calling thread and reads the captures only. `isCancelled` (may be empty)
        is asked between steps; a true answer returns a result with `cancelled` set.
        `onProgress` (may be empty) receives (completed pairs, total pairs), (0, total)
        first. Throws std::invalid_argument for bad settings or input.
    */
    SampleSimilarityResult analyseSampleSimilarity (const std::vector<SampleSimilarityCapture>& captures,
                                                    double sampleRate,
                                                    const SampleSimilaritySettings& settings,
                                                    const std::function<bool()>& isCancelled,
                                                    const std::function<void (size_t, size_t)>& onProgress);
} // namespace kalvor::pluginhost
