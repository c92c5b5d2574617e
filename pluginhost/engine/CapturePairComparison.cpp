/*
 * Decides whether two prepared captures match, in four steps. Bus windows of both captures are
 * first merged by bus index, and buses silent on both sides are dropped. The usable length and the
 * lag range come next, and every lag in that range becomes a candidate whose bound starts at 1.
 * For each bus, one FFT cross-correlation in the shared scratch buffer lowers those bounds, and
 * candidates below the minimum are removed as each bus is screened. The survivors are sorted by
 * bound and verified exactly until no remaining bound can beat the best verified score.
 */
#include "pluginhost/engine/CapturePairComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kalvor::pluginhost
{
    namespace
    {
        /** The two captures' windows of one bus; either side may be missing. */
        struct BusPair
        {
            const PreparedSimilarityBusWindow* first = nullptr;
            const PreparedSimilarityBusWindow* second = nullptr;

            // Only pairs with both sides present and equal channel counts are cross-correlated,
            // screened numerically or verified.
            bool sameShape() const noexcept
            {
                return first != nullptr && second != nullptr && first->numChannels() == second->numChannels();
            }
        };

        // The bound starts at 1, the largest correlation possible, and each bus can only lower it.
        // Seen records that at least one bus was above its silence threshold at this lag.
        struct Candidate
        {
            int lag = 0;
            double bound = 1.0;
            bool seen = false;
        };

        /** Covers the rounding of the single-precision transforms in the screening bound. */
        constexpr double transformErrorAllowance = 0.0001;

        bool askCancelled (const std::function<bool()>& isCancelled)
        {
            return isCancelled && isCancelled();
        }

        /** The bus windows of both captures merged by bus index, in ascending order. */
        std::vector<BusPair> pairBuses (const PreparedSimilarityCapture& first, const PreparedSimilarityCapture& second)
        {
            std::vector<BusPair> pairs;
            auto a = first.buses.begin();
            auto b = second.buses.begin();

            // This is a merge step that relies on each capture's buses being in ascending busIndex
            // order. Equal indices pair up, and an index on one side only gets a null partner:
            // first {0, 2} and second {1, 2} give (0, -), (-, 1), (2, 2).
            while (a != first.buses.end() || b != second.buses.end())
            {
                if (b == second.buses.end() || (a != first.buses.end() && a->busIndex < b->busIndex))
                    pairs.push_back ({ &*a++, nullptr });
                else if (a == first.buses.end() || b->busIndex < a->busIndex)
                    pairs.push_back ({ nullptr, &*b++ });
                else
                    pairs.push_back ({ &*a++, &*b++ });
            }

            return pairs;
        }

        /** Writes the cross-correlation of the two windows for every circular lag into
            scratch[0..N-1]: r[n] = sum over channels and m of a[m] * b[m + n]. */
        void crossCorrelate (const SimilaritySpectra& a, const SimilaritySpectra& b, const juce::dsp::FFT& fft, std::vector<float>& scratch)
        {
            // Only the bins 0..N/2 are read by the inverse real transform, so the rest of the
            // scratch buffer needs no clearing.
            const auto count = static_cast<size_t> (a.floatsPerChannel);
            float* out = scratch.data();

            for (int channel = 0; channel < a.numChannels; ++channel)
            {
                const float* sa = a.channel (channel);
                const float* sb = b.channel (channel);
                // The first channel overwrites each bin and later channels add to it, so scratch
                // from an earlier bus needs no clearing.
                const bool accumulate = channel > 0;

                // Spectra hold interleaved real and imaginary parts. The products form conj(A)·B
                // per bin, whose inverse transform is the correlation of a against b shifted by n.
                for (size_t k = 0; k < count; k += 2)
                {
                    const float re = sa[k] * sb[k] + sa[k + 1] * sb[k + 1];
                    const float im = sa[k] * sb[k + 1] - sa[k + 1] * sb[k];
                    out[k] = accumulate ? out[k] + re : re;
                    out[k + 1] = accumulate ? out[k + 1] + im : im;
                }
            }

            // The real result lies in out[0..N-1]. Because it is circular, a negative lag n sits
            // at index n + N.
            fft.performRealOnlyInverseTransform (out);
        }

        // window is the length compared at every lag. silencePower is the silence floor as a
        // linear power per sample and channel.
        struct Geometry
        {
            int window = 0;
            double silencePower = 0.0;
        };

        // For lag 5 the first capture is read from 0 and the second from 5. For lag -5 the first
        // is read from 5 and the second from 0.
        int startOfFirst (int lag) noexcept { return std::max (-lag, 0); }
        int startOfSecond (int lag) noexcept { return std::max (lag, 0); }

        /** Lowers each candidate's bound by what one bus allows; silent lags are left alone. */
        void screenBus (const BusPair& pair,
                        const Geometry& geometry,
                        const std::vector<float>& correlation,
                        int fftSize,
                        std::vector<Candidate>& candidates)
        {
            const auto win = geometry.window;
            const bool same = pair.sameShape();
            const double totalFirst = pair.first != nullptr ? pair.first->totalEnergy() : 0.0;
            const double totalSecond = pair.second != nullptr ? pair.second->totalEnergy() : 0.0;
            // A window counts as active when its energy exceeds the floor summed over its samples
            // and channels. For example, -60 dB (1e-6) over a 1000-sample stereo window gives
            // 0.002.
            const double thresholdFirst = pair.first != nullptr ? win * geometry.silencePower * pair.first->numChannels() : 0.0;
            const double thresholdSecond = pair.second != nullptr ? win * geometry.silencePower * pair.second->numChannels() : 0.0;

            for (auto& candidate : candidates)
            {
                const auto offA = startOfFirst (candidate.lag);
                const auto offB = startOfSecond (candidate.lag);
                const double eA = pair.first != nullptr ? pair.first->energyBetween (offA, offA + win) : 0.0;
                const double eB = pair.second != nullptr ? pair.second->energyBetween (offB, offB + win) : 0.0;
                const bool activeA = pair.first != nullptr && eA > thresholdFirst;
                const bool activeB = pair.second != nullptr && eB > thresholdSecond;

                // A bus silent on both sides at this lag tells nothing about it and leaves the
                // bound unchanged.
                if (! activeA && ! activeB)
                    continue;

                candidate.seen = true;

                // One side silent, missing or of another shape while the other is active makes the
                // lag fail. A bound of -1 falls below any minimum above -1. The correlation is not
                // read in this case, so stale scratch does no harm.
                if (! (activeA && activeB && same))
                {
                    candidate.bound = -1.0;
                    continue;
                }

                // The overlap's correlation r covers the window and what follows it; the part
                // after the window is at most sqrt (tailA * tailB) in size.
                const auto overlap = std::min (pair.first->length - offA, pair.second->length - offB);
                const double tailA = pair.first->energyBetween (offA + win, offA + overlap);
                const double tailB = pair.second->energyBetween (offB + win, offB + overlap);
                // Negative lags wrap: lag -3 with N 4096 reads index 4093.
                const double r = correlation[static_cast<size_t> (candidate.lag >= 0 ? candidate.lag : candidate.lag + fftSize)];
                // The window's dot product is r minus the tail's part, and the tail's part is at
                // least -sqrt (tailA * tailB). Adding that and the rounding allowance, then
                // dividing by the window energies, bounds the normalised windowed correlation from
                // above.
                const double bound = (transformErrorAllowance * std::sqrt (totalFirst * totalSecond) + std::sqrt (tailA * tailB) + r)
                                     / std::sqrt (eA * eB);

                // A non-finite bound is ignored. Keeping the minimum makes the final bound the
                // lowest over all buses.
                if (std::isfinite (bound) && bound < candidate.bound)
                    candidate.bound = bound;
            }
        }

        /** The exact correlation of every bus at one lag, lowest first as the score. */
        SampleSimilarityMatch verifyLag (const PreparedSimilarityCapture& first,
                                         const PreparedSimilarityCapture& second,
                                         const std::vector<BusPair>& pairs,
                                         const Geometry& geometry,
                                         int lag,
                                         double minimumCorrelation)
        {
            SampleSimilarityMatch match;
            match.firstCaptureIndex = first.captureIndex;
            match.secondCaptureIndex = second.captureIndex;
            match.firstVelocity = first.velocity;
            match.secondVelocity = second.velocity;
            match.lagSamples = lag;
            // The score is the lowest correlation over the compared buses, so it starts at the
            // highest possible value.
            match.score = 1.0;

            const auto offA = startOfFirst (lag);
            const auto offB = startOfSecond (lag);

            for (const auto& pair : pairs)
            {
                // A bus with a missing side or differing channel counts contributes nothing here;
                // where it was active, screening had already given that lag a bound of -1.
                if (! pair.sameShape())
                    continue;

                double dot = 0.0, eA = 0.0, eB = 0.0;

                for (int channel = 0; channel < pair.first->numChannels(); ++channel)
                {
                    const float* a = pair.first->channels[static_cast<size_t> (channel)] + offA;
                    const float* b = pair.second->channels[static_cast<size_t> (channel)] + offB;

                    for (int k = 0; k < geometry.window; ++k)
                    {
                        const auto x = static_cast<double> (a[k]);
                        const auto y = static_cast<double> (b[k]);
                        dot += x * y;
                        eA += x * x;
                        eB += y * y;
                    }
                }

                // The first window's channel count serves both sides, since sameShape made them
                // equal.
                const double threshold = geometry.window * geometry.silencePower * pair.first->numChannels();
                const bool aboveA = eA > threshold;
                const bool aboveB = eB > threshold;

                if (aboveA && aboveB)
                {
                    // The clamp keeps rounding from pushing the correlation past ±1.
                    const auto correlation = std::clamp (dot / std::sqrt (eA * eB), -1.0, 1.0);
                    match.score = std::min (match.score, correlation);
                    match.buses.push_back ({ pair.first->busIndex, correlation });

                    // Once the score falls below the minimum the match is invalid anyway, so the
                    // remaining buses are not computed.
                    if (match.score < minimumCorrelation)
                        break;
                }
                else if (aboveA != aboveB)
                {
                    // Sound on one side only means the captures differ at this lag. Silence on
                    // both sides skips the bus and adds no entry to buses.
                    match.score = -1.0;
                    break;
                }
            }

            return match;
        }
    } // namespace

    std::optional<SampleSimilarityMatch> compareCapturePair (const PreparedSimilarityCapture& first,
                                                             const PreparedSimilarityCapture& second,
                                                             const SampleSimilarityLengths& lengths,
                                                             const SampleSimilaritySettings& settings,
                                                             const juce::dsp::FFT& fft,
                                                             SampleSimilaritySpectrumCache& spectrumCache,
                                                             std::vector<float>& scratch,
                                                             const std::function<bool()>& isCancelled)
    {
        // Converts decibels to linear power, so -60 dB gives 1e-6.
        const double silencePower = std::pow (10.0, settings.silenceFloorDb / 10.0);
        const int minimumWindow = lengths.minimumWindowSamples;

        auto pairs = pairBuses (first, second);

        // A window is audible when its whole energy exceeds the floor over minimumWindow samples
        // on every channel.
        const auto audibleOverWhole = [&] (const PreparedSimilarityBusWindow* window)
        {
            return window != nullptr && window->totalEnergy() > minimumWindow * silencePower * window->numChannels();
        };

        pairs.erase (std::remove_if (pairs.begin(), pairs.end(), [&] (const BusPair& pair)
                                     { return ! audibleOverWhole (pair.first) && ! audibleOverWhole (pair.second); }),
                     pairs.end());

        if (pairs.empty())
            return std::nullopt;

        // Every lag must fit inside the shortest remaining window, capped at analysisSamples.
        int usable = lengths.analysisSamples;

        for (const auto& pair : pairs)
            for (const auto* window : { pair.first, pair.second })
                if (window != nullptr)
                    usable = std::min (usable, window->length);

        if (usable < minimumWindow)
            return std::nullopt;

        // The lag range leaves at least minimumWindow samples of overlap. For example, usable
        // 1000, minimum 400 and maximum lag 800 give lagMax 600, and then the window is at most
        // 400.
        const int lagMax = std::min (lengths.maxLagSamples, usable - minimumWindow);
        // With window at most usable - lagMax, offset plus window stays inside every window for
        // every lag.
        const Geometry geometry { std::min (lengths.windowSamples, usable - lagMax), silencePower };

        std::vector<Candidate> candidates;
        // There is one candidate per lag from -lagMax to lagMax: lagMax 600 gives 1201.
        candidates.reserve (static_cast<size_t> (2 * lagMax + 1));

        for (int lag = -lagMax; lag <= lagMax; ++lag)
            candidates.push_back ({ lag });

        for (const auto& pair : pairs)
        {
            if (askCancelled (isCancelled))
                return std::nullopt;

            // Scratch is refreshed only for pairs whose correlation screenBus will read.
            if (pair.sameShape())
            {
                const auto spectraA = spectrumCache.spectraFor (*pair.first);
                const auto spectraB = spectrumCache.spectraFor (*pair.second);
                crossCorrelate (*spectraA, *spectraB, fft, scratch);
            }

            screenBus (pair, geometry, scratch, fft.getSize(), candidates);

            // Pruning after each bus means later buses screen fewer lags. When nothing is left, no
            // lag can reach the minimum.
            candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [&] (const Candidate& c)
                                              { return c.bound < settings.minimumCorrelation; }),
                              candidates.end());

            if (candidates.empty())
                return std::nullopt;
        }

        // A lag where no bus was active has nothing to verify.
        candidates.erase (std::remove_if (candidates.begin(), candidates.end(), [] (const Candidate& c)
                                          { return ! c.seen; }),
                          candidates.end());

        // Candidates are ordered by highest bound first, then by distance from lag 0, then with
        // the negative lag before the positive one.
        std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
                   {
                       if (a.bound != b.bound)
                           return a.bound > b.bound;

                       if (std::abs (a.lag) != std::abs (b.lag))
                           return std::abs (a.lag) < std::abs (b.lag);

                       return a.lag < b.lag; });

        std::optional<SampleSimilarityMatch> best;

        for (const auto& candidate : candidates)
        {
            if (askCancelled (isCancelled))
                return std::nullopt;

            // Bounds descend from here on, so once the best score exceeds a bound no later lag can
            // beat it. An equal bound is still verified, because it might tie nearer to lag 0.
            if (best.has_value() && best->score > candidate.bound)
                break;

            auto match = verifyLag (first, second, pairs, geometry, candidate.lag, settings.minimumCorrelation);
            // A match needs at least one bus actually compared; a lag whose buses were all silent
            // is rejected.
            const bool valid = ! match.buses.empty() && match.score >= settings.minimumCorrelation;

            // Replacing needs a strictly higher score, or the same score nearer to lag 0: of
            // -d and +d with one score, the one verified first stays.
            if (valid
                && (! best.has_value()
                    || match.score > best->score
                    || (match.score == best->score && std::abs (match.lagSamples) < std::abs (best->lagSamples))))
                best = std::move (match);

            // A perfect score at lag 0 cannot be replaced: no score is higher and no lag is nearer
            // to 0.
            if (best.has_value() && best->score >= 1.0 && best->lagSamples == 0)
                break;
        }

        return best;
    }
} // namespace kalvor::pluginhost
