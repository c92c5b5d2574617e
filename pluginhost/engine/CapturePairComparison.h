#pragma once

#include "pluginhost/engine/PreparedSimilarityCapture.h"
#include "pluginhost/engine/SampleSimilaritySettings.h"
#include "pluginhost/engine/SampleSimilaritySpectrumCache.h"

#include <functional>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** Decides whether two captures are the same sound, and at which lag.

        Every lag within the maximum is screened at once: one inverse FFT per bus gives the
        cross-correlation over the whole overlap, from which an upper bound of each lag's
        windowed correlation follows; lags whose bound falls below `minimumCorrelation` are
        dropped. The survivors are verified exactly in the time domain, best bound first,
        until no remaining lag can beat the best result.

        `first` has the lower capture index. `fft` has a size N of at least twice
        `analysisSamples`; `scratch` holds 2N floats. An empty `isCancelled` never cancels;
        a true answer gives no match. Returns the match, or nothing.
    */
    std::optional<SampleSimilarityMatch> compareCapturePair (const PreparedSimilarityCapture& first,
                                                             const PreparedSimilarityCapture& second,
                                                             const SampleSimilarityLengths& lengths,
                                                             const SampleSimilaritySettings& settings,
                                                             const juce::dsp::FFT& fft,
                                                             SampleSimilaritySpectrumCache& spectrumCache,
                                                             std::vector<float>& scratch,
                                                             const std::function<bool()>& isCancelled);
} // namespace kalvor::pluginhost
