/*
 * Exercises how a DrumImporter sorts the hits of its tracks into round-robin groups by level, and
 * what that grouping writes back. Most tests cut one track at one hit every 10000 samples, then
 * read the importer's per-group stats: groups come quietest first, each with its level range,
 * member start positions and the importer's separation. A hit joins a louder leader's group until
 * it lies the separation or more below that leader, and levels are taken relative to the loudest
 * active hit. Further tests cover the round-robin limit, shifts between groups, RMS grouping,
 * setter checks, kept chart ranges, edits that change nothing and errors reaching the caller.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::TestRecording;

namespace
{
    constexpr int hitSpacing = 10000;

    std::vector<int> positionsOf (std::size_t count)
    {
        std::vector<int> positions;

        for (std::size_t i = 0; i < count; ++i)
            positions.push_back (static_cast<int> (i) * hitSpacing);

        return positions;
    }

    /** A background importer with one long-WAV track holding one hit per level. */
    std::shared_ptr<DrumImporter> soundWithHits (const TestFolder& folder, const std::vector<float>& levelsDb, int grouping = 0)
    {
        auto importer = std::make_shared<DrumImporter> (false);
        importer->roundRobinGrouping = grouping;
        const auto positions = positionsOf (levelsDb.size());
        // The recording is one spacing per hit long, and the track is cut at each hit's start.
        addLongWavTrack (*importer, folder, "take.wav", hitsAt (positions, levelsDb, static_cast<int> (levelsDb.size()) * hitSpacing), positions);
        return importer;
    }

    struct ExpectedGroup
    {
        float minDb;
        float maxDb;
        std::vector<int> hits;
    };

    // Stats are compared in stored order, and activeHits must equal the number of listed hits.
    void expectGroups (const DrumImporter& importer, const std::vector<ExpectedGroup>& expected)
    {
        ASSERT_NE (importer.stats, nullptr);
        ASSERT_EQ (importer.stats->size(), expected.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& stat = (*importer.stats)[i];
            EXPECT_NEAR (stat.minDb, expected[i].minDb, 1e-4) << "group " << i;
            EXPECT_NEAR (stat.maxDb, expected[i].maxDb, 1e-4) << "group " << i;
            EXPECT_EQ (stat.hits, expected[i].hits) << "group " << i;
            EXPECT_EQ (stat.activeHits, static_cast<int> (expected[i].hits.size())) << "group " << i;
            EXPECT_EQ (stat.separationDb, importer.separationDb);
        }
    }
} // namespace

TEST (RoundRobinGrouping, PeakGroupsBySeparationQuietestFirst)
{
    TestFolder folder;
    // Here 0 leads and -1 joins it, -2.5 is 2.5 dB below that leader and starts a group, -5 is 2.5
    // below -2.5 and starts another, and -5.5 joins -5.
    const auto importer = soundWithHits (folder, { 0.0f, -1.0f, -2.5f, -5.0f, -5.5f });

    expectGroups (*importer,
                  { { -5.5f, -5.0f, { 3 * hitSpacing, 4 * hitSpacing } },
                    { -2.5f, -2.5f, { 2 * hitSpacing } },
                    { -1.0f, 0.0f, { 0, hitSpacing } } });

    // Every hit's chop now carries its group's top level; the samples stay in chop order.
    const auto& chops = *importer->tracks->at (0)->chops;
    // The hit at 10000 measured -1 dB but now carries 0, its group's top; the hit at 40000 carries
    // -5 instead of -5.5.
    EXPECT_NEAR (chops.at (hitSpacing)->level, 0.0, 1e-4);
    EXPECT_NEAR (chops.at (4 * hitSpacing)->level, -5.0, 1e-4);
    ASSERT_EQ (importer->fatSamples->size(), 5u);

    // The samples stay ordered by start position, not by group.
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ (importer->fatSamples->at (k)->start, static_cast<int> (k) * hitSpacing);
}

TEST (RoundRobinGrouping, LevelsAreRelativeToTheLoudestActiveHit)
{
    TestFolder folder;
    // The loudest active hit, -6 dB, becomes 0, so every level rises by 6: -7 becomes -1, and -12
    // becomes -6, which is 6 dB below and stands alone.
    const auto importer = soundWithHits (folder, { -6.0f, -7.0f, -12.0f });

    expectGroups (*importer, { { -6.0f, -6.0f, { 2 * hitSpacing } }, { -1.0f, 0.0f, { 0, hitSpacing } } });
}

TEST (RoundRobinGrouping, AHitExactlyTheSeparationBelowItsLeaderStartsANewGroup)
{
    // Hand-made samples with exact levels, grouped by peak.
    auto importer = std::make_shared<DrumImporter> (false);
    importer->roundRobinGrouping = 0;

    // Builds samples with one level each and no layers, so groupRoundRobins runs without measuring
    // any audio.
    const auto samplesAt = [] (const std::vector<float>& levelsDb)
    {
        DrumImporter::FatSampleList samples;

        for (std::size_t k = 0; k < levelsDb.size(); ++k)
        {
            samples.push_back (std::make_shared<FatSample> (48000.0));
            samples.back()->levels = { levelsDb[k] };
            samples.back()->start = static_cast<int> (k) * hitSpacing;
        }

        return samples;
    };

    auto samples = samplesAt ({ 0.0f, -2.0f, -4.0f });
    EXPECT_EQ (importer->groupRoundRobins (samples).size(), 3u);

    // At 2.5 dB, -2 joins leader 0, but -4 is 4 dB below that leader and starts a new group though
    // only 2 dB below -2: members are compared with the leader, not with their neighbour.
    importer->separationDb = 2.5f;
    samples = samplesAt ({ 0.0f, -2.0f, -4.0f });
    const auto groups = importer->groupRoundRobins (samples);
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0]->maxDb, -4.0f);
    EXPECT_EQ (groups[1]->minDb, -2.0f);
    EXPECT_EQ (groups[1]->maxDb, 0.0f);
    EXPECT_EQ (groups[1]->members.size(), 2u);
    EXPECT_EQ (groups[1]->sampleRate, 48000.0f);
    EXPECT_EQ (groups[1]->maxLayerCount, 0u);

    // With zero separation even equal levels part, since a hit 0 dB below its leader already lies
    // the separation below it.
    importer->separationDb = 0.0f;
    samples = samplesAt ({ 0.0f, 0.0f });
    EXPECT_EQ (importer->groupRoundRobins (samples).size(), 2u) << "no separation: every hit alone";
}

TEST (RoundRobinGrouping, SeparationSetterRecalculates)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { 0.0f, -3.0f, -6.0f });
    EXPECT_EQ (importer->stats->size(), 3u);

    // The setter regroups at once: at 3.5 dB, -3 joins 0 and -6 splits off.
    importer->setSeparationDb (3.5f);
    expectGroups (*importer, { { -6.0f, -6.0f, { 2 * hitSpacing } }, { -3.0f, 0.0f, { 0, hitSpacing } } });

    // A negative separation is not refused here and leaves each of the three hits alone.
    importer->setSeparationDb (-1.0f);
    EXPECT_EQ (importer->stats->size(), 3u);
}

TEST (RoundRobinGrouping, InactiveHitsAreSteppedOverAndNeverLead)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { 0.0f, -1.0f, -1.5f, -6.0f });
    auto& track = *importer->tracks->at (0);
    // The -1 dB hit at 10000 is switched off before regrouping, so it is in no group and the top
    // group spans only -1.5 to 0.
    track.setCutActive (hitSpacing, false);
    importer->calculateAlternativeSamples (false);

    expectGroups (*importer, { { -6.0f, -6.0f, { 3 * hitSpacing } }, { -1.5f, 0.0f, { 0, 2 * hitSpacing } } });
    EXPECT_FALSE (importer->fatSamples->at (1)->active);
}

TEST (RoundRobinGrouping, TheLimitKeepsTheEarliestHits)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { -1.0f, 0.0f, -0.5f, -1.5f });
    // All four hits share one group; a limit of two keeps the earliest, at 0 and 10000, not the
    // two loudest at 10000 and 20000.
    importer->maxRoundRobins = 2;
    importer->calculateAlternativeSamples (false);

    // The range still reaches -1.5 dB, the level of the dropped hit at 30000.
    expectGroups (*importer, { { -1.5f, 0.0f, { 0, hitSpacing } } });
    EXPECT_FALSE (importer->fatSamples->at (2)->active);
    EXPECT_FALSE (importer->fatSamples->at (3)->active);

    for (const auto& [position, chop] : *importer->tracks->at (0)->chops)
        EXPECT_TRUE (chop->active) << "the chops keep the user's choice";

    // A limit of zero means no limit, so all four hits return.
    importer->maxRoundRobins = 0;
    importer->calculateAlternativeSamples (false);
    EXPECT_EQ (importer->stats->at (0).hits.size(), 4u);
}

TEST (RoundRobinGrouping, RrShiftMovesHitsBetweenGroups)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { 0.0f, -1.0f, -2.5f, -5.0f, -5.5f });
    auto& track = *importer->tracks->at (0);

    // Down three from the middle group lands in the quietest group (appended after its
    // members, its range unchanged); the emptied middle group disappears.
    for (int i = 0; i < 3; ++i)
        track.shiftChop (2 * hitSpacing, false, false);

    // Up one from the loudest group has nowhere to go and keeps its shift.
    track.shiftChop (0, true, false);
    importer->calculateAlternativeSamples (false);

    // The moved hit goes last in the quietest group, whose range stays -5.5 to -5 although the hit
    // measured -2.5.
    expectGroups (*importer, { { -5.5f, -5.0f, { 3 * hitSpacing, 4 * hitSpacing, 2 * hitSpacing } }, { -1.0f, 0.0f, { 0, hitSpacing } } });
    EXPECT_EQ (importer->fatSamples->at (2)->rrShift, 0) << "applied";
    EXPECT_EQ (importer->fatSamples->at (0)->rrShift, 1) << "not applied";
    EXPECT_EQ (track.chops->at (2 * hitSpacing)->rrShift, -3) << "the chop keeps the user's shift";
    // The moved chop takes the top level of the group it landed in.
    EXPECT_NEAR (track.chops->at (2 * hitSpacing)->level, -5.0, 1e-4);
}

TEST (RoundRobinGrouping, RmsGroupingMeasuresTheStartOfEachHit)
{
    // Hit A: 50 ms at -10 dB, then 50 ms at 0 dB. Hit B: 50 ms at -4 dB, then -20 dB.
    // By peak A is the louder one; by RMS over 50 ms B is, by 6 dB.
    TestFolder folder;
    TestRecording recording;
    recording.length = 40000;
    // Each 2400-sample span is one 50 ms window, so by RMS A opens at -10 dB and B at -4; B is the
    // loudest, and A sits 6 dB below it, at -6.
    recording.hits = { { 0, 2400, -10.0f }, { 2400, 2400, 0.0f }, { 20000, 2400, -4.0f }, { 22400, 2400, -20.0f } };

    auto byRms = std::make_shared<DrumImporter> (false);
    // No grouping is set, and the expected groups show this importer starts with RMS grouping.
    addLongWavTrack (*byRms, folder, "take.wav", recording, { 0, 20000 });
    expectGroups (*byRms, { { -6.0f, -6.0f, { 0 } }, { 0.0f, 0.0f, { 20000 } } });

    const auto& cache = byRms->tracks->at (0)->chops->at (0)->rmsCache;
    ASSERT_TRUE (cache.has_value());
    EXPECT_EQ (cache->windowSamples, 2400);
    EXPECT_EQ (cache->windowMs, 50);

    // By peak A reaches 0 dB in its second half and B only -4, so their order flips.
    byRms->setRoundRobinGrouping (0);
    expectGroups (*byRms, { { -4.0f, -4.0f, { 20000 } }, { 0.0f, 0.0f, { 0 } } });

    // A chop shorter than the window is measured over its own length: 10 ms of A is all -10 dB.
    byRms->setRoundRobinGrouping (1);
    // maxChopLength is in seconds: 0.01 s is 480 samples at 48000 Hz, far below the 4800 a 100 ms
    // window needs, so the window shrinks to the chop.
    byRms->maxChopLength = 0.01;
    byRms->setRmsWindowMs (100);
    EXPECT_EQ (byRms->tracks->at (0)->chops->at (0)->rmsCache->windowSamples, 480);
    // The first 480 samples of each hit lie in its opening level, so the groups match the 50 ms
    // result.
    expectGroups (*byRms, { { -6.0f, -6.0f, { 0 } }, { 0.0f, 0.0f, { 20000 } } });
}

TEST (RoundRobinGrouping, SettersRefuseBadValues)
{
    auto importer = std::make_shared<DrumImporter> (false);

    EXPECT_THROW (importer->setRmsWindowMs (0), std::invalid_argument);
    EXPECT_THROW (importer->setRmsWindowMs (1001), std::invalid_argument);
    EXPECT_THROW (importer->setRoundRobinGrouping (2), std::invalid_argument);
    importer->setRmsWindowMs (1000);
    importer->setRoundRobinGrouping (0);
    EXPECT_EQ (importer->rmsWindowMs, 1000);
    EXPECT_EQ (importer->roundRobinGrouping, 0);
}

TEST (RoundRobinGrouping, ChartRangesSurviveOnlyUnchangedGroups)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { 0.0f, -1.0f, -2.5f, -5.0f, -5.5f });
    const std::vector<DrumImporter::DbRange> adjusted { { -100.0f, -5.0f }, { -5.0f, -2.0f }, { -2.0f, 0.0f } };

    importer->alternativeSampleDbRanges = adjusted;
    importer->sampleFadeOutMs = 5;
    // With true, the ranges survive a fade change and then a limit change, neither of which alters
    // the groups.
    importer->calculateAlternativeSamples (true);
    EXPECT_EQ (importer->alternativeSampleDbRanges, adjusted) << "a fade change keeps every group's range";

    importer->maxRoundRobins = 1;
    importer->calculateAlternativeSamples (true);
    EXPECT_EQ (importer->alternativeSampleDbRanges, adjusted) << "the limit drops hits, not ranges";

    // A cut edit regroups by itself and clears the ranges, as a new separation does below.
    importer->tracks->at (0)->setCutActive (0, true); // a cut edit
    EXPECT_TRUE (importer->alternativeSampleDbRanges.empty());

    importer->alternativeSampleDbRanges = adjusted;
    importer->setSeparationDb (2.0f);
    EXPECT_TRUE (importer->alternativeSampleDbRanges.empty());
}

TEST (RoundRobinGrouping, UnequalActiveCountsLeaveTheSoundAsItWas)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    const auto positions = positionsOf (3);
    // Both tracks get the same recording and cuts, so their hits line up one to one.
    const auto recording = hitsAt (positions, { 0.0f, -3.0f, -6.0f }, 3 * hitSpacing);
    addLongWavTrack (*importer, folder, "close.wav", recording, positions);
    addLongWavTrack (*importer, folder, "room.wav", recording, positions);

    const auto samplesBefore = importer->fatSamples;
    const auto statsBefore = importer->stats;
    // This edit leaves the two tracks with unequal active counts; the samples and stats objects,
    // compared by pointer, stay the same ones, and the hit at 10000 stays active.
    importer->tracks->at (1)->setCutActive (hitSpacing, true);

    EXPECT_EQ (importer->fatSamples, samplesBefore);
    EXPECT_EQ (importer->stats, statsBefore);
    EXPECT_TRUE (importer->fatSamples->at (1)->active);
}

TEST (RoundRobinGrouping, FailuresOfBackgroundImportersReachTheCaller)
{
    TestFolder folder;
    const auto importer = soundWithHits (folder, { 0.0f, -1.0f });
    auto& chops = *importer->tracks->at (0)->chops;
    // Two hits make a 20000-sample recording, so this cut starts where no audio is left.
    chops[2 * hitSpacing] = std::make_shared<Track::Chop>(); // a cut at the buffer's end
    chops[2 * hitSpacing]->start = 2 * hitSpacing;

    EXPECT_THROW (importer->calculateAlternativeSamples (false), std::runtime_error);
}
