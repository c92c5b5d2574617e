/*
 * Caches the spectra of prepared bus windows so that each window is transformed only once during
 * an analysis. Lookups go through `index`, which maps a window's address to its entry in the
 * `recency` list. A hit splices the entry to the front of the list. A miss evicts from the back
 * until the new entry fits the byte budget, then transforms the window and inserts it at the
 * front. Each channel is zero-padded to the FFT size in a scratch buffer.
 */
#include "pluginhost/engine/SampleSimilaritySpectrumCache.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvor::pluginhost
{
    // The scratch buffer is twice the FFT size, as JUCE's real-only transform requires.
    SampleSimilaritySpectrumCache::SampleSimilaritySpectrumCache (const juce::dsp::FFT& fftToUse, std::uint64_t budgetBytes)
        : fft (fftToUse),
          budget (budgetBytes),
          scratch (2 * static_cast<size_t> (fftToUse.getSize()))
    {
    }

    std::shared_ptr<const SimilaritySpectra> SampleSimilaritySpectrumCache::spectraFor (const PreparedSimilarityBusWindow& window)
    {
        if (const auto found = index.find (&window); found != index.end())
        {
            // Splicing moves the list node without invalidating the iterator stored in `index`.
            recency.splice (recency.begin(), recency, found->second);
            return found->second->spectra;
        }

        // Each channel takes N + 2 floats. With N = 32768 and two channels, an entry is 2 × 32770
        // × 4 = 262160 bytes.
        const auto floatsPerChannel = static_cast<std::uint64_t> (fft.getSize()) + 2;
        const auto bytes = static_cast<std::uint64_t> (window.numChannels()) * floatsPerChannel * sizeof (float);

        // A single entry above the budget is still kept when nothing else is held.
        while (! recency.empty() && held + bytes > budget)
        {
            // Evicts the least recently used entry. Consumers may still hold its shared spectra.
            held -= recency.back().bytes;
            index.erase (recency.back().window);
            recency.pop_back();
        }

        // The window is transformed only after eviction. If the transform throws, the evicted
        // entries are gone but nothing is added, so `held` still matches the list.
        auto spectra = transform (window);
        recency.push_front ({ &window, spectra, bytes });
        // std::list iterators stay valid when other nodes are erased, so this iterator remains
        // usable until its own entry is evicted.
        index.emplace (&window, recency.begin());
        held += bytes;
        return spectra;
    }

    std::shared_ptr<const SimilaritySpectra> SampleSimilaritySpectrumCache::transform (const PreparedSimilarityBusWindow& window)
    {
        auto spectra = std::make_shared<SimilaritySpectra>();
        spectra->numChannels = window.numChannels();
        spectra->floatsPerChannel = fft.getSize() + 2;
        spectra->values.resize (static_cast<size_t> (spectra->numChannels) * static_cast<size_t> (spectra->floatsPerChannel));

        for (int channel = 0; channel < window.numChannels(); ++channel)
        {
            // The scratch buffer is reused across channels and calls, so the padding after the
            // copied samples must be zeroed each time.
            std::fill (scratch.begin(), scratch.end(), 0.0f);
            std::copy_n (window.channels[static_cast<size_t> (channel)], window.length, scratch.begin());
            // Passing true computes only the non-negative frequencies: N/2 + 1 complex bins, which
            // is exactly the N + 2 floats kept per channel.
            fft.performRealOnlyForwardTransform (scratch.data(), true);

            const auto* bins = scratch.data();
            const auto count = static_cast<size_t> (spectra->floatsPerChannel);

            // Finite input can still overflow inside the FFT, so the output is checked before it
            // is stored.
            if (! std::all_of (bins, bins + count, [] (float value)
                               { return std::isfinite (value); }))
                throw std::invalid_argument ("Sample similarity audio exceeds FFT numeric range");

            std::copy_n (bins, count, spectra->values.begin() + static_cast<std::ptrdiff_t> (static_cast<size_t> (channel) * count));
        }

        return spectra;
    }
} // namespace kalvor::pluginhost
