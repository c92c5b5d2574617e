#pragma once

#include "pluginhost/engine/PreparedSimilarityCapture.h"

#include <cstdint>
#include <juce_dsp/juce_dsp.h>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kalvor::pluginhost
{
    /** The spectra of one bus window: per channel N + 2 floats, the complex bins 0..N/2 of
        its zero-padded samples as interleaved real and imaginary parts. */
    struct SimilaritySpectra
    {
        int numChannels = 0;
        int floatsPerChannel = 0;
        std::vector<float> values;

        const float* channel (int index) const noexcept
        {
            return values.data() + static_cast<size_t> (index) * static_cast<size_t> (floatsPerChannel);
        }
    };

    /** Keeps the spectra of bus windows during one duplicate analysis, so that each window
        is transformed once however many pairs it takes part in. Least recently used entries
        go once the held spectra would exceed the budget; spectra are shared, so an entry
        evicted while a comparison holds it stays valid for that comparison.

        Windows are known by identity: they must stay where they are while the cache lives.
    */
    class SampleSimilaritySpectrumCache
    {
    public:
        static constexpr std::uint64_t defaultBudgetBytes = 134217728;

        explicit SampleSimilaritySpectrumCache (const juce::dsp::FFT& fft, std::uint64_t budgetBytes = defaultBudgetBytes);

        /** The spectra of the window, computed on a miss. Throws std::invalid_argument
            "Sample similarity audio exceeds FFT numeric range" when a value is not finite. */
        std::shared_ptr<const SimilaritySpectra> spectraFor (const PreparedSimilarityBusWindow& window);

        /** Bytes of all entries held. */
        std::uint64_t heldBytes() const noexcept { return held; }

        /** True when the window's spectra are held. */
        bool holds (const PreparedSimilarityBusWindow& window) const { return index.count (&window) != 0; }

    private:
        struct Entry
        {
            const PreparedSimilarityBusWindow* window = nullptr;
            std::shared_ptr<const SimilaritySpectra> spectra;
            std::uint64_t bytes = 0;
        };

        std::shared_ptr<const SimilaritySpectra> transform (const PreparedSimilarityBusWindow& window);

        const juce::dsp::FFT& fft;
        const std::uint64_t budget;
        std::vector<float> scratch;
        std::list<Entry> recency;
        std::unordered_map<const PreparedSimilarityBusWindow*, std::list<Entry>::iterator> index;
        std::uint64_t held = 0;
    };
} // namespace kalvor::pluginhost
