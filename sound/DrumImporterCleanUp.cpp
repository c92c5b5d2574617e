// DrumImporter: reducing a captured sound to the hits its round-robin groups keep.

#include "sound/DrumImporter.h"

#include <set>
#include <stdexcept>

namespace
{
    /** Asks the caller's cancellation check and stops the clean-up when it answers yes. */
    struct CancellationCheck
    {
        // Held by reference, so the caller's function must outlive the clean-up.
        const std::function<bool()>& isCancelled;

        void operator()() const
        {
            // An empty function means the clean-up is never cancelled.
            if (isCancelled && isCancelled())
                throw std::runtime_error ("Captured-sound cleanup was cancelled");
        }
    };

    // Every track must have one file and one chop per hit, and every chop position of the first
    // track must exist on each track; only then does a file index found from the first track's
    // chops name the same hit on every track.
    void requireAlignedCaptures (const DrumImporter& importer)
    {
        const auto& first = *importer.tracks->front();
        const auto hits = first.chops->size();

        for (const auto& track : *importer.tracks)
            if (! track->individualWavs || static_cast<std::size_t> (track->files.size()) != hits || track->chops->size() != hits)
                throw std::logic_error ("Captured tracks do not contain matching file and hit counts");

        for (const auto& [position, chop] : *first.chops)
            for (const auto& track : *importer.tracks)
                if (track->chops->count (position) == 0)
                    throw std::logic_error ("Captured tracks are not aligned");
    }
} // namespace

std::vector<std::size_t> DrumImporter::cleanUpCapturedSound (const std::function<bool()>& isCancelled)
{
    // With no tracks there is nothing to keep: the result is empty and the importer is unchanged.
    if (tracks->empty())
        return {};

    if (! individualWavs)
        throw std::logic_error ("Capture cleanup requires individual-WAV tracks");

    const CancellationCheck checkCancelled { isCancelled };
    // retained maps each file index of the current pass to an index into the original first
    // track's files; it starts as the identity, e.g. 0 to 5 for six hits.
    std::vector<std::size_t> retained (tracks->front()->chops->size());

    for (std::size_t i = 0; i < retained.size(); ++i)
        retained[i] = i;

    // Dropping hits can regroup the others, so a rebuilt sound may drop more: rebuild
    // until a pass keeps every hit. This importer changes only once all passes succeeded.
    std::shared_ptr<DrumImporter> rebuilt;
    const DrumImporter* current = this;

    for (;;)
    {
        checkCancelled();
        // current is this importer on the first pass and the latest rebuilt importer on later
        // passes.
        requireAlignedCaptures (*current);

        if (current->stats == nullptr)
            throw std::logic_error ("Captured sound has no final round-robin groups");

        // The positions of every hit that some group holds; hits dropped by the round-robin limit
        // are absent.
        std::set<int> groupedPositions;

        for (const auto& stat : *current->stats)
            groupedPositions.insert (stat.hits.begin(), stat.hits.end());

        std::vector<std::size_t> kept;
        std::size_t k = 0;

        // k counts chops in iteration order and is used as the index of the hit's file, which the
        // alignment check allows.
        for (const auto& [position, chop] : *current->tracks->front()->chops)
        {
            if (groupedPositions.count (position) != 0)
                kept.push_back (k);

            ++k;
        }

        // Every hit is kept, so another rebuild would change nothing and the loop stops.
        if (kept.size() == current->tracks->front()->chops->size())
            break;

        if (kept.empty())
            throw std::runtime_error ("Round-robin limiting retained no captured samples");

        // The new importer is built only from the kept files, with the settings that shape
        // chopping and grouping, so its recalculation gives the groups the next pass inspects.
        auto next = std::make_shared<DrumImporter> (false);
        next->roundRobinGrouping = roundRobinGrouping;
        next->rmsWindowMs = rmsWindowMs;
        next->maxRoundRobins = maxRoundRobins;
        next->separationDb = separationDb;
        next->silenceDb = silenceDb;
        next->maxChopLength = maxChopLength;
        next->sampleFadeOutMs = sampleFadeOutMs;

        for (const auto& track : *current->tracks)
        {
            checkCancelled();
            juce::Array<juce::URL> files;

            for (const auto index : kept)
                files.add (track->files.getReference (static_cast<int> (index)));

            // With no cuts passed, the individual-WAV track is taken from the kept files alone.
            next->addTrack (files, TrackImportMode::individualWavs, {});
            auto& added = *next->tracks->back();
            // Name, mixer input and pregain are carried over from the track being replaced.
            added.name = track->name;
            added.mixerInput = track->mixerInput;
            added.pregain = track->pregain;
        }

        std::vector<std::size_t> stillRetained;

        // For example, retained {0,2,3,5} and kept {1,3} give {2,5}, still indices into the
        // original files.
        for (const auto index : kept)
            stillRetained.push_back (retained[index]);

        retained = std::move (stillRetained);
        rebuilt = std::move (next);
        current = rebuilt.get();
    }

    if (rebuilt != nullptr)
    {
        // This is the last cancellation check before this importer is changed.
        checkCancelled();
        // Swapping gives this importer the rebuilt tracks and hands its old tracks to the rebuilt
        // one. The delegates are then repointed so each track calls back the importer that now
        // holds it.
        std::swap (tracks, rebuilt->tracks);

        for (auto& track : *tracks)
            track->delegate = this;

        for (auto& track : *rebuilt->tracks)
            track->delegate = rebuilt.get();

        stats = rebuilt->stats;
        fatSamples = rebuilt->fatSamples;
        sampleRate = rebuilt->sampleRate;
        reservedStatsValue = rebuilt->reservedStatsValue;
        // The first track's buffer length is used; a null buffer gives 0.
        longestTrackLength = tracks->front()->buffer != nullptr ? tracks->front()->buffer->getNumSamples() : 0;
        // The chart's ranges belonged to the groups before the clean-up.
        alternativeSampleDbRanges.clear();

        updateTracksLoad();
        updateSamplesStats();
        updateFatSamples();
    }

    // The result is the identity when no pass dropped a hit.
    return retained;
}
