// DrumImporter: the recalculation of multi-layer samples, groups and statistics.

#include "sound/DrumImporter.h"

#include "app/Logging.h"

#include <chrono>
#include <map>
#include <stdexcept>

namespace
{
    // Counts only the chops flagged active; inactive chops still hold a position in the track's
    // chop map and are not counted.
    std::size_t countActiveChops (const Track& track)
    {
        std::size_t count = 0;

        for (const auto& [position, chop] : *track.chops)
            if (chop->active)
                ++count;

        return count;
    }

    /** The chart's ranges survive a recalculation only when every group kept its range. */
    bool groupsKeptTheirRanges (const std::shared_ptr<DrumImporter::StatList>& previous, const DrumImporter::GroupList& groups)
    {
        // With no earlier statistics there is nothing to compare against, so the caller's ranges
        // are kept.
        if (previous == nullptr || previous->empty())
            return true;

        // A different number of groups means the hits were regrouped, so no group's range can be
        // matched by index.
        if (previous->size() != groups.size())
            return false;

        for (std::size_t i = 0; i < groups.size(); ++i)
            if ((*previous)[i].minDb != groups[i]->minDb || (*previous)[i].maxDb != groups[i]->maxDb)
                return false;

        return true;
    }
} // namespace

// Runs the whole pipeline: count check, chop rebuild, level normalisation, fat samples,
// round-robin groups, statistics, then notifications. The early returns leave fatSamples and stats
// as they were and send no notification.
void DrumImporter::calculateAlternativeSamples (bool keepRangesIfUnchanged)
{
    const auto started = std::chrono::steady_clock::now();

    try
    {
        // For example, if track 0 has 12 active chops and track 1 has 11, nothing is recalculated.
        if (! haveEqualActiveChopCounts())
            return;

        // Chops are rebuilt before levels are normalised, and both happen before buildFatSamples,
        // which reads each chop's level into its layer.
        rebuildAllChops();
        normaliseChopLevels();

        auto working = buildFatSamples();

        if (working->empty())
            return;

        fatSamples = std::make_shared<FatSampleList> (*working);

        const auto groups = groupRoundRobins (*working);

        // The ranges are compared with `stats` before it is replaced below; after the replacement
        // the comparison would always match.
        const bool keepRanges = keepRangesIfUnchanged
                                && alternativeSampleDbRanges.size() == groups.size()
                                && groupsKeptTheirRanges (stats, groups);

        if (! keepRanges)
            alternativeSampleDbRanges.clear();

        auto newStats = std::make_shared<StatList>();
        newStats->reserve (groups.size());

        // Builds one Stat per group, in group order, so that stats[i] belongs to group i;
        // groupsKeptTheirRanges depends on this in the next calculation.
        for (const auto& group : groups)
        {
            Stat stat;
            stat.minDb = group->minDb;
            stat.maxDb = group->maxDb;
            stat.separationDb = separationDb;

            for (const auto& member : group->members)
            {
                if (member->active)
                    ++stat.activeHits;

                // Records the start of every member, active or not; only activeHits is limited to
                // active members.
                stat.hits.push_back (member->start);
            }

            newStats->push_back (std::move (stat));
        }

        stats = std::move (newStats);

        // Integer division truncates to whole milliseconds: 2,700,000 ns is logged as 2.
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - started);
        studiolog::debug ("** {}{}ms **", "calculating alternative samples, took: ", elapsed.count() / 1000000);

        // Listeners are notified only after both stats and fatSamples hold the new results.
        updateSamplesStats();
        updateFatSamples();
    }
    catch (const std::exception& e)
    {
        // With notifications off, the caller receives the exception. Otherwise it is turned into a
        // warning and the chops stay rebuilt.
        if (! notificationsEnabled)
            throw;

        showWarning ("Samples calculation error", e.what());
    }
}

bool DrumImporter::haveEqualActiveChopCounts() const
{
    if (tracks->empty())
        return true;

    const auto expected = countActiveChops (*tracks->front());

    for (const auto& track : *tracks)
        if (countActiveChops (*track) != expected)
            return false;

    return true;
}

void DrumImporter::rebuildAllChops()
{
    // Every rebuild starts with an empty map and hands it to each track's makeChops in track-index
    // order.
    std::map<int, float> referenceLevels;

    for (std::size_t i = 0; i < tracks->size(); ++i)
        (*tracks)[i]->makeChops (static_cast<int> (i), silenceDb, maxChopLength, referenceLevels);
}

void DrumImporter::normaliseChopLevels()
{
    for (const auto& track : *tracks)
    {
        // If a track has no active chop, its loudest level stays at -100, so all of its chops rise
        // by 100 dB. With active levels of -6 and -12, they become 0 and -6. Inactive chops are
        // shifted as well.
        double loudest = -100.0;

        for (const auto& [position, chop] : *track->chops)
            if (chop->active)
                loudest = std::max (loudest, chop->level);

        for (auto& [position, chop] : *track->chops)
            chop->level -= loudest;
    }
}

// Builds one FatSample per chop position of the first track. Each track then adds one layer to
// every sample, in map order, and the track index serves as the layer index.
std::shared_ptr<DrumImporter::FatSampleList> DrumImporter::buildFatSamples() const
{
    auto samples = std::make_shared<FatSampleList>();

    if (tracks->empty())
        return samples;

    const auto count = tracks->front()->chops->size();
    samples->reserve (count);

    for (std::size_t k = 0; k < count; ++k)
        samples->push_back (std::make_shared<FatSample> (sampleRate));

    // The hits of the last calculation, by position: an unchanged hit shares its audio
    // with them instead of copying it again.
    std::map<int, const FatSample*> previousByStart;

    // If two earlier samples share a start, emplace keeps the first one.
    for (const auto& previous : *fatSamples)
        previousByStart.emplace (previous->start, previous.get());

    for (std::size_t t = 0; t < tracks->size(); ++t)
    {
        const auto& track = *(*tracks)[t];
        std::size_t k = 0;

        for (const auto& [position, chop] : *track.chops)
        {
            auto& sample = *samples->at (k++); // a track with more chops than the first fails here
            // The matching earlier sample lets addLayer reuse that sample's cut audio when nothing
            // about the layer has changed.
            const auto previous = previousByStart.find (chop->start);

            sample.addLayer (track.buffer,
                             chop->start,
                             chop->start + chop->length,
                             sampleFadeOutMs,
                             static_cast<float> (chop->level),
                             previous != previousByStart.end() ? previous->second : nullptr,
                             t);

            // Only the first track decides whether a hit is active and what its rrShift is.
            if (t == 0)
            {
                sample.active = chop->active;
                sample.rrShift = chop->rrShift;
            }
        }
    }

    return samples;
}

void DrumImporter::setRmsWindowMs (int windowMs)
{
    if (windowMs < 1 || windowMs > 1000)
        throw std::invalid_argument ("RMS window must be between 1 and 1000 ms");

    // Setting the same value again is a no-op and does not recalculate.
    if (windowMs == rmsWindowMs)
        return;

    rmsWindowMs = windowMs;

    // The window change clears ranges and triggers a recalculation only under grouping 1.
    if (roundRobinGrouping == 1)
    {
        alternativeSampleDbRanges.clear();

        if (! tracks->empty())
            calculateAlternativeSamples (false);
    }
}

void DrumImporter::setRoundRobinGrouping (int grouping)
{
    if (grouping != 0 && grouping != 1)
        throw std::invalid_argument ("Round-robin grouping must be peak or RMS");

    if (grouping == roundRobinGrouping)
        return;

    roundRobinGrouping = grouping;
    // The ranges are cleared even when there are no tracks to recalculate.
    alternativeSampleDbRanges.clear();

    if (! tracks->empty())
        calculateAlternativeSamples (false);
}

// Each track receives the level, but nothing is recalculated here.
void DrumImporter::setChopLevel (int position, float levelDb)
{
    for (const auto& track : *tracks)
        track->setChopLevel (position, levelDb);
}
