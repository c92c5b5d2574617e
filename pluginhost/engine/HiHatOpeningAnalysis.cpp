/*
 * Infers hi-hat opening ranges from ring-time observations across controller values 0..127 and
 * formats them as a report. An Analysis groups durations by bus and controller value, then looks
 * on each bus for adjacent values whose median ring times jump clearly beyond their
 * neighbourhoods. A non-final pass returns those edges for repeated capture; a final pass confirms
 * each against the spread of its repeated hits. Only confirmed boundaries over a complete sweep
 * become ranges, and with no candidates the response is judged flat or inconclusive. Notes explain
 * each outcome and follow the ranges in the report.
 */
#include "pluginhost/engine/HiHatOpeningAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr int controllerValues = 128;
        // Multiplying the median absolute deviation by this factor makes it comparable to a
        // standard deviation for normally distributed ring times.
        constexpr double spreadScale = 1.4826; // median absolute deviation to standard deviation

        /** The median by linear-time selection; the list is a copy it may reorder. */
        double median (std::vector<double> values)
        {
            const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
            // For {3, 1, 2, 4} the middle index is 2; selection places 3 there and leaves {1, 2}
            // before it, so the result is (2 + 3) / 2 = 2.5.
            std::nth_element (values.begin(), middle, values.end());

            if (values.size() % 2 == 1)
                return *middle;

            // The lower middle is the largest of the lower half, which selection left below.
            const auto lowerMiddle = *std::max_element (values.begin(), middle);
            return (lowerMiddle + *middle) * 0.5;
        }

        // A robust spread: one wild round-robin hit moves it far less than it would move a
        // standard deviation.
        double spread (const std::vector<double>& values)
        {
            const auto centre = median (values);
            std::vector<double> deviations;
            deviations.reserve (values.size());

            for (const auto value : values)
                deviations.push_back (std::abs (value - centre));

            return median (std::move (deviations)) * spreadScale;
        }

        /** Ring times per controller value of one bus. */
        using BusDurations = std::array<std::vector<double>, controllerValues>;

        // True only when all 128 controller values have at least one ring time on this bus.
        bool hasEveryValue (const BusDurations& durations)
        {
            return std::all_of (durations.begin(), durations.end(), [] (const auto& list)
                                { return ! list.empty(); });
        }

        class Analysis
        {
        public:
            Analysis (const HiHatDiscoverySettings& s, const std::vector<HiHatObservation>& observations, bool isFinal)
                : settings (s), final (isFinal)
            {
                collect (observations);
            }

            HiHatDiscoveryResult run();

        private:
            void collect (const std::vector<HiHatObservation>& observations);
            bool significant (double a, double b) const;
            void findCandidates();
            bool confirmed (int boundary) const;
            bool sweepIsComplete() const;
            void judgeFlatResponse();

            const HiHatDiscoverySettings& settings;
            const bool final;
            // Keyed by bus index, so a bus appears only after it gives at least one complete
            // duration.
            std::map<int, BusDurations> durationsByBus;
            std::array<bool, controllerValues> seen {};
            // seen marks values with any observation; timed marks values where at least one bus
            // gave a usable duration.
            std::array<bool, controllerValues> timed {};
            bool anySounding = false;
            // Set when a sounding bus had an incomplete tail; this blocks a flat verdict and adds
            // a note.
            bool anyExcluded = false;

            /** Candidate boundary (last value of the lower opening) and its supporting buses. */
            std::map<int, std::vector<int>> candidates;
            HiHatDiscoveryResult result;
        };

        // A repeated controller value appends to that value's list, which is how repeated captures
        // at edges build up round-robin samples.
        void Analysis::collect (const std::vector<HiHatObservation>& observations)
        {
            for (const auto& observation : observations)
            {
                if (observation.ccValue < 0 || observation.ccValue >= controllerValues)
                    throw std::invalid_argument ("Hi-hat observation CC value must be between 0 and 127");

                const auto cc = static_cast<std::size_t> (observation.ccValue);
                seen[cc] = true;
                std::set<int> busesOfHit;

                for (const auto& bus : observation.buses)
                {
                    // Bus indices must be unique within one hit, or its durations would be counted
                    // twice.
                    if (! busesOfHit.insert (bus.busIndex).second)
                        throw std::invalid_argument ("Hi-hat observation contains a duplicate output bus");

                    // Silent buses are skipped without being marked excluded; only sounding buses
                    // with unfinished tails count as excluded.
                    if (! bus.audioDetected)
                        continue;

                    anySounding = true;

                    if (! bus.tailComplete || ! bus.tailDurationSeconds.has_value())
                    {
                        anyExcluded = true;
                        continue;
                    }

                    const auto duration = *bus.tailDurationSeconds;

                    if (! std::isfinite (duration) || duration <= 0.0)
                        throw std::invalid_argument ("Hi-hat observation contains an invalid duration");

                    durationsByBus[bus.busIndex][cc].push_back (duration);
                    timed[cc] = true;
                }
            }
        }

        // Both the absolute and the relative thresholds must be met. With defaults 0.5 → 0.6 s
        // passes (0.1 s and 17 %), but 1.0 → 1.05 s fails (0.05 s yet under 5 %).
        bool Analysis::significant (double a, double b) const
        {
            const auto change = std::abs (b - a);
            const auto larger = std::max (std::abs (a), std::abs (b));
            return change >= settings.durationJumpSeconds && larger > 0.0 && change / larger >= settings.durationJumpFraction;
        }

        // Each bus is searched on its own, and every bus that shows a jump at a boundary is
        // recorded under it.
        void Analysis::findCandidates()
        {
            const auto radius = settings.durationNeighborhoodRadius;

            for (const auto& [busIndex, durations] : durationsByBus)
            {
                // One median per controller value; values with no durations stay empty and are
                // skipped by windows and comparisons.
                std::array<std::optional<double>, controllerValues> medians;

                for (std::size_t cc = 0; cc < medians.size(); ++cc)
                    if (! durations[cc].empty())
                        medians[cc] = median (durations[cc]);

                const auto window = [&medians] (int first, int last)
                {
                    std::vector<double> values;

                    for (int cc = first; cc <= last; ++cc)
                        if (const auto& value = medians[static_cast<std::size_t> (cc)])
                            values.push_back (*value);

                    return values;
                };

                for (int b = 0; b + 1 < controllerValues; ++b)
                {
                    const auto& lower = medians[static_cast<std::size_t> (b)];
                    const auto& upper = medians[static_cast<std::size_t> (b + 1)];

                    if (! lower.has_value() || ! upper.has_value() || ! significant (*lower, *upper))
                        continue;

                    const auto jump = *upper - *lower;
                    // With radius 3 and boundary 10, the left window covers values 8..10 and the
                    // right 11..13, both clipped to 0..127.
                    const auto left = window (std::max (0, b - radius + 1), b);
                    const auto right = window (b + 1, std::min (controllerValues - 1, b + radius));

                    if (left.empty() || right.empty())
                        continue;

                    const auto leftLevel = median (left);
                    const auto rightLevel = median (right);

                    // The neighbourhood levels must move in the jump's direction and differ
                    // significantly themselves, which rejects a single outlier value.
                    if (! ((rightLevel - leftLevel) * jump > 0.0) || ! significant (leftLevel, rightLevel))
                        continue;

                    const auto neighbourhoodSpread = std::max (spread (left), spread (right));

                    // A jump must exceed the neighbourhoods' spread times the dominance ratio;
                    // when both neighbourhoods are perfectly steady, any significant jump
                    // qualifies.
                    if (neighbourhoodSpread > 0.0 && std::abs (jump) < neighbourhoodSpread * settings.edgeDominanceRatio)
                        continue;

                    candidates[b].push_back (busIndex);
                }
            }
        }

        // One supporting bus is enough: it needs a complete sweep and at least the configured
        // number of repeats on both sides of the boundary.
        bool Analysis::confirmed (int boundary) const
        {
            const auto needed = static_cast<std::size_t> (settings.confirmationObservations);

            for (const auto busIndex : candidates.at (boundary))
            {
                const auto& durations = durationsByBus.at (busIndex);
                const auto& lower = durations[static_cast<std::size_t> (boundary)];
                const auto& upper = durations[static_cast<std::size_t> (boundary + 1)];

                if (! hasEveryValue (durations) || lower.size() < needed || upper.size() < needed)
                    continue;

                const auto lowerLevel = median (lower);
                const auto upperLevel = median (upper);
                const auto difference = std::abs (upperLevel - lowerLevel);

                // The medians must differ significantly and by at least the larger side's spread
                // times the multiplier; with identical repeats the spread is 0 and significance
                // alone decides.
                if (significant (lowerLevel, upperLevel)
                    && difference >= std::max (spread (lower), spread (upper)) * settings.variabilityMultiplier)
                    return true;
            }

            return false;
        }

        // Needs every value 0..127 observed and given a usable duration on some bus.
        bool Analysis::sweepIsComplete() const
        {
            const auto all = [] (const auto& flags)
            { return std::all_of (flags.begin(), flags.end(), [] (bool flag)
                                  { return flag; }); };

            return all (seen) && all (timed);
        }

        void Analysis::judgeFlatResponse()
        {
            // A bus lacking any value makes the whole response inconclusive rather than flat.
            bool anyComplete = false, anyIncomplete = false, everyCompleteIsFlat = true;

            for (const auto& [busIndex, durations] : durationsByBus)
            {
                if (! hasEveryValue (durations))
                {
                    anyIncomplete = true;
                    continue;
                }

                anyComplete = true;
                auto lowest = median (durations.front());
                auto highest = lowest;

                for (const auto& list : durations)
                {
                    const auto level = median (list);
                    lowest = std::min (lowest, level);
                    highest = std::max (highest, level);
                }

                const auto larger = std::max (std::abs (lowest), std::abs (highest));
                // Flat needs both tolerances: medians from 1.000 to 1.008 s give 0.008 s ≤ 0.01
                // and 0.8 % ≤ 3 %, so the bus is flat.
                const auto flat = highest - lowest <= settings.flatDurationToleranceSeconds && larger > 0.0
                                  && (highest - lowest) / larger <= settings.flatDurationToleranceFraction;
                everyCompleteIsFlat = everyCompleteIsFlat && flat;
            }

            // The single full range is reported only when every complete bus is flat and no bus is
            // incomplete or excluded.
            if (anyComplete && ! anyIncomplete && ! anyExcluded && everyCompleteIsFlat)
            {
                result.ranges.push_back ({ 0, controllerValues - 1 });
                result.notes.add ("No duration changes detected; openings with similar tails cannot be distinguished.");
            }
            else
            {
                result.notes.add ("Tail duration changes were gradual or inconsistent; no discrete opening ranges were inferred.");
            }
        }

        HiHatDiscoveryResult Analysis::run()
        {
            if (! anySounding)
            {
                result.notes.add ("No meaningful audio was detected at any controller value.");
                return result;
            }

            if (anyExcluded)
                result.notes.add ("Some output tails did not return to silence and were excluded.");

            if (durationsByBus.empty())
            {
                result.notes.add ("No complete output tail was available for duration analysis.");
                return result;
            }

            findCandidates();

            // On a non-final pass any candidate stops the analysis, and both sides of each
            // boundary are returned for recapture.
            if (! candidates.empty() && ! final)
            {
                for (const auto& entry : candidates)
                    result.edgeValues.insert (result.edgeValues.end(), { entry.first, entry.first + 1 });

                // Candidates come from the map in ascending order, so the list is sorted and
                // unique only drops a value shared by adjacent boundaries, such as 11 from 10 and
                // 11.
                result.edgeValues.erase (std::unique (result.edgeValues.begin(), result.edgeValues.end()), result.edgeValues.end());
                result.notes.add ("Tentative duration changes require repeated captures at their edges.");
                return result;
            }

            std::vector<int> boundaries;

            // A non-final pass reaches here only without candidates; on a final pass an
            // unconfirmed candidate goes back into edgeValues.
            for (const auto& entry : candidates)
            {
                if (final && confirmed (entry.first))
                    boundaries.push_back (entry.first);
                else
                    result.edgeValues.insert (result.edgeValues.end(), { entry.first, entry.first + 1 });
            }

            result.edgeValues.erase (std::unique (result.edgeValues.begin(), result.edgeValues.end()), result.edgeValues.end());

            // Any unconfirmed edge withholds every range, even when other boundaries were
            // confirmed.
            if (! result.edgeValues.empty())
            {
                result.notes.add ("Duration changes could not be confirmed above round-robin variability.");
                return result;
            }

            if (! sweepIsComplete())
            {
                result.notes.add ("A complete CC 0-127 sweep is required before ranges can be inferred.");
                return result;
            }

            if (boundaries.empty())
            {
                judgeFlatResponse();
                return result;
            }

            // Boundaries are ascending, so 31 and 63 yield ranges 0..31, 32..63 and 64..127.
            int first = 0;

            for (const auto boundary : boundaries)
            {
                result.ranges.push_back ({ first, boundary });
                first = boundary + 1;
            }

            result.ranges.push_back ({ first, controllerValues - 1 });
            result.rangesConfirmed = true;
            return result;
        }
    } // namespace

    // Passing final as true means the observations include the repeated edge captures, so
    // candidates are confirmed instead of returned.
    HiHatDiscoveryResult analyseHiHatObservations (const HiHatDiscoverySettings& settings,
                                                   const std::vector<HiHatObservation>& observations,
                                                   bool final)
    {
        if (const auto problem = validateHiHatDiscoverySettings (settings); problem.isNotEmpty())
            throw std::invalid_argument (problem.toStdString());

        return Analysis (settings, observations, final).run();
    }

    juce::String formatHiHatDiscoveryReport (const HiHatDiscoveryResult& result)
    {
        juce::String report;

        // Without ranges only the fixed sentence is shown, followed by the notes.
        if (result.ranges.empty())
        {
            report = "No reliable opening ranges found.";
        }
        else
        {
            const auto count = static_cast<int> (result.ranges.size());
            // The count is printed first, with singular or plural wording for one or several
            // ranges.
            report << count << (count == 1 ? " opening range found:" : " opening ranges found:");

            for (int number = 1; number <= count; ++number)
            {
                const auto& range = result.ranges[static_cast<std::size_t> (number - 1)];
                report << "\nOpening " << number << ": CC " << range.firstCc << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) << range.lastCc;
            }
        }

        // Notes keep the order in which the analysis added them, one per line after the ranges.
        for (const auto& note : result.notes)
            report << "\n"
                   << note;

        return report;
    }
} // namespace kalvor::pluginhost
