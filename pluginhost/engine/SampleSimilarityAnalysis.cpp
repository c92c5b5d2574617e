/*
 * Finds the captures of a sweep that are copies of one another. The input and settings are checked
 * first. Captures are put in ascending capture index order, and the channels each one contributes
 * are selected: either the single loudest audible channel or every channel. The selected bus
 * windows are prepared, and then every pair whose full lengths are close is compared. All pairs
 * share one FFT, one scratch buffer and one spectrum cache. The matches are grouped at the end.
 * Nested helpers signal cancellation by throwing the local Cancelled type, which the entry point
 * turns into a result with `cancelled` set.
 */
#include "pluginhost/engine/SampleSimilarityAnalysis.h"

#include "pluginhost/engine/CapturePairComparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

namespace kalvor::pluginhost
{
    namespace
    {
        // An empty function means the analysis is never cancelled.
        bool similarityCancelled (const std::function<bool()>& isCancelled)
        {
            return isCancelled && isCancelled();
        }

        // Progress is skipped entirely when no callback is given.
        void report (const std::function<void (size_t, size_t)>& onProgress, size_t done, size_t total)
        {
            if (onProgress)
                onProgress (done, total);
        }

        // Rejects NaN and infinity in any channel before any energy or spectrum is computed from
        // the audio.
        bool allFinite (const juce::AudioBuffer<float>& audio)
        {
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                const auto* samples = audio.getReadPointer (channel);

                if (! std::all_of (samples, samples + audio.getNumSamples(), [] (float value)
                                   { return std::isfinite (value); }))
                    return false;
            }

            return true;
        }

        // Capture indices must be non-negative and unique across all captures. Bus indices must be
        // non-negative and unique within one capture, but the same bus index may appear in many
        // captures. No bus window may be longer than its capture's `fullSampleCount`, which must
        // be positive.
        void checkInput (const std::vector<SampleSimilarityCapture>& captures)
        {
            std::unordered_set<int> captureIndices;

            for (const auto& capture : captures)
            {
                // The unsigned cast lets one comparison reject both ends of the velocity range: -1
                // becomes 4294967295, which is greater than 127.
                if (capture.captureIndex < 0
                    || ! captureIndices.insert (capture.captureIndex).second
                    || static_cast<unsigned int> (capture.velocity) > 127u
                    || capture.fullSampleCount <= 0)
                    throw std::invalid_argument ("Invalid or duplicate sample similarity capture metadata");

                std::unordered_set<int> busIndices;

                for (const auto& window : capture.busWindows)
                    if (window.busIndex < 0
                        || ! busIndices.insert (window.busIndex).second
                        || window.audio.getNumSamples() > capture.fullSampleCount)
                        throw std::invalid_argument ("Invalid or duplicate sample similarity bus metadata");

                // The audio is scanned only after all of this capture's bus metadata has passed,
                // so metadata errors are reported before value errors.
                for (const auto& window : capture.busWindows)
                    if (! allFinite (window.audio))
                        throw std::invalid_argument ("Sample similarity audio contains non-finite values");
            }
        }

        /** The captures in ascending capture index. */
        std::vector<const SampleSimilarityCapture*> inCaptureOrder (const std::vector<SampleSimilarityCapture>& captures)
        {
            // Holds pointers into the caller's vector, which stays alive for the whole call. This
            // order decides the pairing later, so the first capture of every pair has the lower
            // capture index.
            std::vector<const SampleSimilarityCapture*> ordered;

            for (const auto& capture : captures)
                ordered.push_back (&capture);

            std::sort (ordered.begin(), ordered.end(), [] (const auto* a, const auto* b)
                       { return a->captureIndex < b->captureIndex; });
            return ordered;
        }

        /** Which channels of which bus windows of one capture take part. */
        struct WindowSelection
        {
            // Points into the capture's `busWindows`.
            const SampleSimilarityBusWindow* window = nullptr;
            std::vector<int> channels;
        };

        using CaptureSelection = std::vector<WindowSelection>;

        // Thrown by helpers that poll `isCancelled`, so that deep loops can unwind straight to the
        // catch in analyseSampleSimilarity.
        struct Cancelled
        {
        };

        /** The loudest channel over the sweep among those that are audible in some capture;
            ties go to the lowest bus, then the lowest channel. */
        std::optional<SampleSimilarityChannel> chooseComparisonChannel (const std::vector<const SampleSimilarityCapture*>& ordered,
                                                                        const SampleSimilarityLengths& lengths,
                                                                        double silencePower,
                                                                        const std::function<bool()>& isCancelled)
        {
            struct ChannelEnergy
            {
                double total = 0.0;
                bool audible = false;
            };

            // Keyed by (bus, channel) in an ordered map, so the selection loop visits the lowest
            // bus first and then the lowest channel. Because the loop uses a strict `>`, the
            // earliest key wins any tie.
            std::map<std::pair<int, int>, ChannelEnergy> energies;

            for (const auto* capture : ordered)
                for (const auto& window : capture->busWindows)
                    for (int channel = 0; channel < window.audio.getNumChannels(); ++channel)
                    {
                        if (similarityCancelled (isCancelled))
                            throw Cancelled();

                        // Only the first `analysisSamples` samples count. A shorter window
                        // contributes its whole length.
                        const auto d = std::min (window.audio.getNumSamples(), lengths.analysisSamples);
                        const auto* samples = window.audio.getReadPointer (channel);
                        // The sum of squares is kept in double to avoid float rounding across long
                        // windows.
                        const auto e = std::accumulate (samples, samples + d, 0.0, [] (double sum, float value)
                                                        { return sum + static_cast<double> (value) * static_cast<double> (value); });

                        auto& energy = energies[{ window.busIndex, channel }];
                        // The energy total includes captures where this channel is inaudible. The
                        // audible flag only decides which channels are eligible.
                        energy.total += e;

                        // A channel is audible when the window is long enough and its mean power
                        // `e / d` exceeds the floor. With -90 dB the floor is 1e-9, so for d =
                        // 11025 the energy must exceed 1.1025e-5.
                        if (d >= lengths.minimumWindowSamples && e > d * silencePower)
                            energy.audible = true;
                    }

            // Stays empty when no channel is audible in any capture. Every selection then comes
            // out empty.
            std::optional<SampleSimilarityChannel> chosen;
            double loudest = 0.0;

            for (const auto& [key, energy] : energies)
                if (energy.audible && (! chosen.has_value() || energy.total > loudest))
                {
                    chosen = SampleSimilarityChannel { key.first, key.second };
                    loudest = energy.total;
                }

            return chosen;
        }

        // Selects channels 0 to n-1 of every window, numbered by iota.
        CaptureSelection allChannelsOf (const SampleSimilarityCapture& capture)
        {
            CaptureSelection selection;

            for (const auto& window : capture.busWindows)
            {
                std::vector<int> channels (static_cast<size_t> (window.audio.getNumChannels()));
                std::iota (channels.begin(), channels.end(), 0);
                selection.push_back ({ &window, std::move (channels) });
            }

            return selection;
        }

        // Returns an empty selection in three cases: no channel was chosen, this capture lacks the
        // chosen bus, or that bus has too few channels.
        CaptureSelection chosenChannelOf (const SampleSimilarityCapture& capture, const std::optional<SampleSimilarityChannel>& chosen)
        {
            if (! chosen.has_value())
                return {};

            for (const auto& window : capture.busWindows)
                if (window.busIndex == chosen->busIndex)
                {
                    if (window.audio.getNumChannels() <= chosen->channelIndex)
                        return {};

                    return { { &window, { chosen->channelIndex } } };
                }

            return {};
        }

        // Copies the capture metadata and prepares each selected window. Cancellation is polled
        // before each window.
        PreparedSimilarityCapture prepare (const SampleSimilarityCapture& capture,
                                           const CaptureSelection& selection,
                                           int analysisSamples,
                                           const std::function<bool()>& isCancelled)
        {
            PreparedSimilarityCapture prepared;
            prepared.captureIndex = capture.captureIndex;
            prepared.velocity = capture.velocity;
            prepared.fullSampleCount = capture.fullSampleCount;

            for (const auto& [window, channels] : selection)
            {
                if (similarityCancelled (isCancelled))
                    throw Cancelled();

                prepared.buses.push_back (prepareSimilarityBusWindow (*window, channels, analysisSamples));
            }

            // Orders the prepared buses by bus index, whatever order the windows had in the
            // capture.
            std::sort (prepared.buses.begin(), prepared.buses.end(), [] (const auto& a, const auto& b)
                       { return a.busIndex < b.busIndex; });
            return prepared;
        }

        // The tolerance is the larger of a fraction of the longer length and a fixed number of
        // seconds. At 48000 Hz with the defaults, lengths 96000 and 92000 differ by 4000, which is
        // within max(4800, 960) = 4800, so they are close. Lengths 96000 and 91000 differ by 5000,
        // so they are not.
        bool durationsClose (std::int64_t a, std::int64_t b, double sampleRate, const SampleSimilaritySettings& settings)
        {
            const auto longer = static_cast<double> (std::max (a, b));
            const auto allowed = std::max (settings.durationToleranceFraction * longer, sampleRate * settings.durationToleranceSeconds);
            return allowed >= std::abs (static_cast<double> (a) - static_cast<double> (b));
        }

        /** Each ungrouped capture, in ascending order, gathers the ungrouped captures it
            matches directly. A capture that only matches another member stays out. */
        std::vector<SampleSimilarityGroup> groupMatches (const std::vector<PreparedSimilarityCapture>& prepared,
                                                         const std::vector<SampleSimilarityMatch>& matches)
        {
            // `prepared` is in ascending capture index order, so each representative is visited
            // before any higher index. Example: with matches (0,1) and (1,2), capture 0 gathers
            // {0,1}. Capture 2 then finds only capture 1, which is already grouped, so capture 2
            // forms no group.
            std::vector<SampleSimilarityGroup> groups;
            std::unordered_set<int> grouped;

            for (const auto& capture : prepared)
            {
                const auto representative = capture.captureIndex;

                if (grouped.count (representative) != 0)
                    continue;

                std::vector<int> members { representative };

                for (const auto& match : matches)
                {
                    int other = 0;

                    if (match.firstCaptureIndex == representative)
                        other = match.secondCaptureIndex;
                    else if (match.secondCaptureIndex == representative)
                        other = match.firstCaptureIndex;
                    else
                        continue;

                    if (grouped.count (other) == 0)
                        members.push_back (other);
                }

                // A capture with no ungrouped partner forms no group.
                if (members.size() < 2)
                    continue;

                // The members are sorted before they are stored and marked as grouped. A later
                // representative then skips them.
                std::sort (members.begin(), members.end());
                grouped.insert (members.begin(), members.end());
                groups.push_back ({ representative, std::move (members) });
            }

            return groups;
        }
    } // namespace

    // Finds the smallest order of at least 1 with 2^order ≥ 2 × `analysisSamples`. For 12240
    // samples that is 24480, so the order is 15 (32768). The 64-bit shift cannot overflow at the
    // validated maximum of 1048576 samples, which gives order 21.
    int sampleSimilarityFftOrder (int analysisSamples)
    {
        int order = 1;

        while ((std::int64_t { 1 } << order) < 2 * static_cast<std::int64_t> (analysisSamples))
            ++order;

        return order;
    }

    SampleSimilarityResult analyseSampleSimilarity (const std::vector<SampleSimilarityCapture>& captures,
                                                    double sampleRate,
                                                    const SampleSimilaritySettings& settings,
                                                    const std::function<bool()>& isCancelled,
                                                    const std::function<void (size_t, size_t)>& onProgress)
    {
        // Validation happens before any work, so bad settings or captures throw and no partial
        // result is produced.
        const auto lengths = validateSampleSimilaritySettings (sampleRate, settings);
        checkInput (captures);

        SampleSimilarityResult result;
        const auto n = captures.size();
        // The total counts every unordered pair, for example 10 for 5 captures. Pairs skipped for
        // their duration count as well, so an uncancelled run reports exactly `total` at the end.
        const size_t total = n < 2 ? 0 : n * (n - 1) / 2;

        report (onProgress, 0, total);

        // A cancel here leaves everything empty, including `comparisonChannel`.
        if (similarityCancelled (isCancelled))
        {
            result.cancelled = true;
            return result;
        }

        // Converts dB to linear power: -90 dB gives 1e-9.
        const double silencePower = std::pow (10.0, settings.silenceFloorDb / 10.0);
        const auto ordered = inCaptureOrder (captures);
        std::vector<PreparedSimilarityCapture> prepared;
        prepared.reserve (ordered.size());

        try
        {
            std::vector<CaptureSelection> selections;

            if (settings.comparisonMode == SimilarityComparisonMode::singleChannel)
            {
                result.comparisonChannel = chooseComparisonChannel (ordered, lengths, silencePower, isCancelled);

                for (const auto* capture : ordered)
                {
                    if (similarityCancelled (isCancelled))
                        throw Cancelled();

                    selections.push_back (chosenChannelOf (*capture, result.comparisonChannel));
                }
            }
            else
            {
                for (const auto* capture : ordered)
                    selections.push_back (allChannelsOf (*capture));
            }

            // With fewer than two captures, the result is returned after the channel choice,
            // without preparing audio. `groups` stays empty.
            if (total == 0)
                return result;

            // `selections[i]` was built from `ordered[i]`, so the two vectors line up by position.
            for (size_t i = 0; i < ordered.size(); ++i)
                prepared.push_back (prepare (*ordered[i], selections[i], lengths.analysisSamples, isCancelled));
        }
        catch (const Cancelled&)
        {
            result.cancelled = true;
            return result;
        }

        // The cache knows windows by their addresses inside `prepared`. `prepared` is not modified
        // after this point, so those addresses stay fixed for the cache's lifetime.
        const juce::dsp::FFT fft (sampleSimilarityFftOrder (lengths.analysisSamples));
        // JUCE's real-only forward transform needs a buffer of twice the FFT size.
        std::vector<float> scratch (2 * static_cast<size_t> (fft.getSize()));
        SampleSimilaritySpectrumCache spectrumCache (fft);
        size_t done = 0;

        // The outer loop also stops once an inner break has set `cancelled`.
        for (size_t i = 0; i < prepared.size() && ! result.cancelled; ++i)
        {
            for (size_t j = i + 1; j < prepared.size(); ++j)
            {
                if (similarityCancelled (isCancelled))
                {
                    result.cancelled = true;
                    break;
                }

                const auto& first = prepared[i];
                const auto& second = prepared[j];

                // The duration test uses the captures' whole written lengths, not their analysis
                // windows.
                if (durationsClose (first.fullSampleCount, second.fullSampleCount, sampleRate, settings))
                {
                    ++result.comparedPairCount;

                    if (auto match = compareCapturePair (first, second, lengths, settings, fft, spectrumCache, scratch, isCancelled))
                        result.matches.push_back (std::move (*match));

                    // Cancellation is polled again because the comparison can take a long time. If
                    // it is set, the loop breaks before this pair is counted in the progress.
                    if (similarityCancelled (isCancelled))
                    {
                        result.cancelled = true;
                        break;
                    }
                }
                else
                {
                    ++result.durationSkippedPairCount;
                }

                // Compared pairs and skipped pairs advance the progress alike.
                report (onProgress, ++done, total);
            }
        }

        // This also runs after a cancel, grouping only the matches found so far.
        result.groups = groupMatches (prepared, result.matches);
        return result;
    }
} // namespace kalvor::pluginhost
