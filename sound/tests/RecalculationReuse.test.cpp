/*
 * Tests that recalculating an importer's fat samples reuses cut audio where it can. Every
 * calculation makes new FatSample objects in a new list, but a hit whose span, fade and source
 * buffer are unchanged shares its layer audio with the previous result. Changing a cut, the fade
 * length or the track's buffer recuts the affected hits only. Old lists held elsewhere, as a
 * preview player holds them, keep their own audio and flags.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::gainFromDb;
using kalvor::testsupport::TestFolder;

namespace
{
    constexpr int spacing = 10000;

    /** A background importer with one long-WAV track of four -6 dB hits. */
    std::shared_ptr<DrumImporter> fourHits (const TestFolder& folder)
    {
        // Four -6 dB hits 10000 samples apart in a 40000-sample take, with one cut at each hit.
        auto importer = std::make_shared<DrumImporter> (false);
        const std::vector<int> positions { 0, spacing, 2 * spacing, 3 * spacing };
        addLongWavTrack (*importer, folder, "take.wav", hitsAt (positions, { -6.0f, -6.0f, -6.0f, -6.0f }, 4 * spacing), positions);
        return importer;
    }

    const float* audioOf (const FatSample& sample)
    {
        // Comparing the first channel's read pointer tells whether two samples share one audio
        // buffer.
        return sample.layers.at (0).getReadPointer (0);
    }
} // namespace

TEST (RecalculationReuse, UnchangedHitsShareTheirAudioWithTheLastCalculation)
{
    TestFolder folder;
    const auto importer = fourHits (folder);
    // This copies the shared pointer to the list, not the samples, so the old list stays alive and
    // unchanged.
    const auto before = importer->fatSamples; // as a preview player keeps it

    importer->tracks->at (0)->setCutActive (spacing, true);

    ASSERT_NE (importer->fatSamples, before);

    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_NE (importer->fatSamples->at (k), before->at (k)) << "every calculation makes new samples";
        EXPECT_EQ (audioOf (*importer->fatSamples->at (k)), audioOf (*before->at (k))) << "but not new audio";
    }

    // The change at position `spacing` leaves sample 1 inactive in the new list only.
    EXPECT_FALSE (importer->fatSamples->at (1)->active);
    EXPECT_TRUE (before->at (1)->active) << "the earlier samples keep their flags";
}

TEST (RecalculationReuse, AFadeChangeCutsNewAudioAndLeavesTheOldAlone)
{
    // A recording that never goes quiet, so every layer ends in sound and shows its fade.
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    kalvor::testsupport::TestRecording recording;
    recording.length = 2 * spacing;
    recording.hits = { { 0, 2 * spacing, -20.0f } };
    addLongWavTrack (*importer, folder, "take.wav", recording, { 0, spacing });

    const auto before = importer->fatSamples;
    // At 48 kHz, 5 ms is 240 samples, and the default 20 ms is 960.
    importer->sampleFadeOutMs = 5; // 240 samples instead of 960
    importer->calculateAlternativeSamples (true);

    const auto level = gainFromDb (-20.0f);
    const auto& now = importer->fatSamples->at (0)->layers[0];
    const auto& then = before->at (0)->layers[0];
    const auto last = now.getNumSamples() - 1;

    EXPECT_NE (now.getReadPointer (0), then.getReadPointer (0));
    // `abs` is used because the recorded hit may be negative at that point. The last sample
    // carries gain 1/240, while the sample 240 before it lies just outside the new fade at full
    // level. In the old audio that same sample lies inside the 960-sample fade.
    EXPECT_NEAR (std::abs (now.getSample (0, last)), level / 240.0f, 1e-7);
    EXPECT_EQ (std::abs (now.getSample (0, last - 240)), level);
    EXPECT_NEAR (std::abs (then.getSample (0, last)), level / 960.0f, 1e-7) << "the old audio is untouched";
    EXPECT_LT (std::abs (then.getSample (0, last - 240)), level);
}

TEST (RecalculationReuse, AMovedCutRecutsOnlyTheHitsItChanged)
{
    TestFolder folder;
    const auto importer = fourHits (folder);
    const auto before = importer->fatSamples;
    auto& track = *importer->tracks->at (0);

    // As the waveform does it: the chop of the moved cut goes, a new one comes.
    auto moved = std::make_shared<Track::Chop> (*track.chops->at (2 * spacing));
    track.chops->erase (2 * spacing);
    moved->start = 2 * spacing - 100;
    (*track.chops)[moved->start] = moved;
    track.notifyCutsChanged (true);

    const auto& now = *importer->fatSamples;
    ASSERT_EQ (now.size(), 4u);
    EXPECT_EQ (audioOf (*now[0]), audioOf (*before->at (0)));
    EXPECT_EQ (audioOf (*now[1]), audioOf (*before->at (1))) << "its tail ended long before the moved cut";
    EXPECT_NE (audioOf (*now[2]), audioOf (*before->at (2)));
    EXPECT_EQ (now[2]->start, 2 * spacing - 100);
    // The first 100 samples come before the hit and are silent. Index 100 is the hit's first
    // sample at full -6 dB.
    EXPECT_EQ (now[2]->layers[0].getSample (0, 99), 0.0f) << "the new span starts 100 samples early";
    EXPECT_EQ (std::abs (now[2]->layers[0].getSample (0, 100)), gainFromDb (-6.0f));
    EXPECT_EQ (audioOf (*now[3]), audioOf (*before->at (3)));
}

TEST (RecalculationReuse, NewAudioInATrackIsReadAgain)
{
    TestFolder folder;
    const auto importer = fourHits (folder);
    auto& track = *importer->tracks->at (0);

    // New audio comes in a new buffer: here the same hits, louder and twice as long.
    auto louder = std::make_shared<juce::AudioBuffer<float>> (kalvor::testsupport::renderRecording (
        hitsAt ({ 0, spacing, 2 * spacing, 3 * spacing }, { -0.3f, -0.3f, -0.3f, -0.3f }, 4 * spacing, 960)));
    // This is a new buffer object, so cached audio tied to the old buffer cannot be reused.
    track.buffer = louder;
    importer->calculateAlternativeSamples (false);

    const auto& layer = importer->fatSamples->at (0)->layers[0];
    // The envelope of a -0.3 dB hit falls to -85 dB within 1017 samples, then holds 1680.
    EXPECT_EQ (layer.getReadPointer (0)[0], gainFromDb (-0.3f));
    EXPECT_EQ (track.chops->at (0)->length, 960 + 1016 + 1680) << "the tail was searched again";
    EXPECT_EQ (layer.getNumSamples(), 960 + 1016 + 1680);
}
