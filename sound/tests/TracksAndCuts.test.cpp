/*
 * Tests of how a DrumImporter takes in tracks and cuts them into chops: individual-WAV tracks laid
 * into shared slots, long-WAV tracks taking over the first track's cuts, refusals, chop ends, tail
 * trimming, padding to the longest track, cut edits, metadata and cloning. Each test makes a fresh
 * importer with make_shared<DrumImporter> (false) and adds tracks through addTrack or through
 * addLongWavTrack, which writes the recording first. It then reads tracks, chops, fatSamples and
 * longestTrackLength back. Errors are caught as messages with messageOf, so a test can check the
 * text and the state left behind.
 */
#include "SoundTestSupport.h"
#include "testsupport/Exceptions.h"

#include <gtest/gtest.h>

using kalvor::testsupport::messageOf;

using namespace soundtest;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::TestRecording;
using kalvor::testsupport::writeSingleHit;
using Mode = DrumImporter::TrackImportMode;

namespace
{
    /** A recording that never goes quiet: a -20 dB square wave from start to end. */
    TestRecording neverQuiet (int length)
    {
        TestRecording recording;
        recording.length = length;
        // A single hit as long as the recording keeps the envelope above the silence threshold, so
        // no tail is found. Chop lengths then come only from the next cut and maxChopLength.
        recording.hits = { { 0, length, -20.0f } };
        return recording;
    }

    // Writes one file per entry of lengths, named prefix1.wav, prefix2.wav and so on, each a
    // single -3 dB hit that many samples long. The returned paths follow the same order.
    std::vector<std::filesystem::path> writeHitFiles (const TestFolder& folder, const std::string& prefix, const std::vector<int>& lengths)
    {
        std::vector<std::filesystem::path> files;

        for (std::size_t i = 0; i < lengths.size(); ++i)
        {
            files.push_back (folder / (prefix + std::to_string (i + 1) + ".wav"));
            writeSingleHit (files.back(), lengths[i], -3.0f, 50);
        }

        return files;
    }
} // namespace

// Each slot is as long as the longest file placed in it across all tracks. Top {1000, 1200, 800}
// and bottom {1100, 900, 900} give slots of 1100, 1200 and 900, so chops start at 0, 1100 and
// 2300, and every buffer holds 3200 samples.
TEST (TracksAndCuts, IndividualWavTracksAreLaidOutInCommonSlots)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);

    EXPECT_TRUE (importer->addTrack (urlsOf (writeHitFiles (folder, "top", { 1000, 1200, 800 })), Mode::individualWavs, {}));
    EXPECT_EQ (chopStarts (*importer->tracks->at (0)), (std::vector<int> { 0, 1000, 2200 }));

    EXPECT_TRUE (importer->addTrack (urlsOf (writeHitFiles (folder, "bottom", { 1100, 900, 900 })), Mode::individualWavs, {}));

    for (const auto& track : *importer->tracks)
    {
        EXPECT_EQ (chopStarts (*track), (std::vector<int> { 0, 1100, 2300 }));
        EXPECT_EQ (track->buffer->getNumSamples(), 3200);
    }

    // The second hit of the top track moved by 100 samples with its audio.
    const auto& top = *importer->tracks->at (0);
    // The top track's second file was loaded at 1000. It now starts at 1100, with its audio, and
    // ends at the next slot start, 2300.
    EXPECT_EQ (top.chops->at (1100)->end, 2300);
    EXPECT_NEAR (top.buffer->getSample (0, 1100), kalvor::testsupport::gainFromDb (-3.0f), 1e-6);
    EXPECT_EQ (top.buffer->getSample (0, 1099), 0.0f);

    // longestTrackLength is the top track's own total of 3000 samples, not the 3200 of the
    // laid-out buffers.
    EXPECT_EQ (importer->longestTrackLength, 3000);
    EXPECT_EQ (importer->fatSamples->size(), 3u);
    EXPECT_EQ (importer->trackSourceNames, (std::vector<std::filesystem::path> { "top", "bottom" }));
}

TEST (TracksAndCuts, ALongWavAddedToACutSoundTakesItsCuts)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "top.wav", hitsAt ({ 4800, 9600, 14400 }, { 0.0f, -6.0f, -12.0f }, 19200), { 4800, 9600, 14400 });
    // Deactivating the second cut and shifting the third mark the first track's chops. The next
    // track must copy these flags along with the cut positions.
    importer->tracks->at (0)->chops->at (9600)->active = false;
    importer->tracks->at (0)->chops->at (14400)->rrShift = 1;

    // A second microphone of the same hits, added after cutting.
    kalvor::testsupport::writeRecording (folder / "room.wav", hitsAt ({ 4800, 9600, 14400 }, { -3.0f, -9.0f, -15.0f }, 19200));
    // An empty cut list on a sound that already has cuts makes the new track take the reference
    // track's cuts.
    importer->addTrack ({ urlOf (folder / "room.wav") }, Mode::longWav, {});

    const auto& room = *importer->tracks->at (1);
    EXPECT_EQ (chopStarts (room), (std::vector<int> { 4800, 9600, 14400 }));
    EXPECT_FALSE (room.chops->at (9600)->active);
    EXPECT_EQ (room.chops->at (14400)->rrShift, 1);
    // Both tracks now have the same number of active chops, and every fat sample holds one layer
    // per track.
    EXPECT_TRUE (importer->haveEqualActiveChopCounts());
    ASSERT_EQ (importer->fatSamples->size(), 3u);
    EXPECT_EQ (importer->fatSamples->front()->layers.size(), 2u) << "every hit has both microphones";

    // The first track of a sound has no cuts to take.
    auto fresh = std::make_shared<DrumImporter> (false);
    fresh->addTrack ({ urlOf (folder / "room.wav") }, Mode::longWav, {});
    EXPECT_TRUE (fresh->tracks->at (0)->chops->empty());
}

TEST (TracksAndCuts, AddTrackRefusals)
{
    TestFolder folder;
    writeSingleHit (folder / "one.wav", 4800, 0.0f, 100);
    writeSingleHit (folder / "two.wav", 4800, 0.0f, 100);
    const auto files = writeHitFiles (folder, "hit", { 1000, 1000, 1000 });

    auto individual = std::make_shared<DrumImporter> (false);
    individual->addTrack (urlsOf (files), Mode::individualWavs, {});

    auto longWav = std::make_shared<DrumImporter> (false);
    longWav->addTrack ({ urlOf (folder / "one.wav") }, Mode::longWav, cutsAt ({ 0 }));

    struct Case
    {
        std::shared_ptr<DrumImporter> importer;
        juce::Array<juce::URL> files;
        Mode mode;
        std::string expected;
    };

    // Every case ends in a refusal. Two files in long-WAV mode, a mode different from the sound's
    // existing tracks, or a file count that differs from the previous individual-WAV track are
    // each rejected.
    const Case cases[] = {
        { longWav, {}, Mode::longWav, "A track must contain at least one WAV file" },
        { longWav, urlsOf ({ folder / "one.wav", folder / "two.wav" }), Mode::longWav, "A long-WAV track must contain exactly one WAV file" },
        { longWav, urlsOf ({ folder / "one.wav" }), Mode::individualWavs, "Individual-WAV and long-WAV tracks cannot be mixed in the same sound" },
        { individual, urlsOf ({ folder / "one.wav", folder / "two.wav" }), Mode::individualWavs, "This track must have the same number of wavs as the previous one" },
    };

    for (const auto& c : cases)
    {
        const auto tracksBefore = c.importer->tracks->size();
        EXPECT_EQ (messageOf ([&]
                              { c.importer->addTrack (c.files, c.mode, cutsAt ({ 0 })); }),
                   c.expected);
        // A refused addTrack must leave the track list as it was.
        EXPECT_EQ (c.importer->tracks->size(), tracksBefore) << c.expected;
    }
}

TEST (TracksAndCuts, LongWavChopsEndBeforeTheNextCut)
{
    struct Case
    {
        std::vector<int> cuts;
        double maxChopLength;
        int expectedFirstLength;
    };

    // At 48 kHz the 1680-sample gap is 35 ms before the next cut. A maxChopLength of 0 sets no
    // limit, while 0.1 s caps a chop at 4800 samples.
    const Case cases[] = {
        { { 0, 10000 }, 0.0, 10000 - 1680 }, // 35 ms before the next cut
        { { 0, 1000 }, 0.0, 1000 }, // too close for the gap: up to the cut itself
        { { 0, 10000 }, 0.1, 4800 }, // at most 0.1 s
    };

    for (const auto& c : cases)
    {
        TestFolder folder;
        auto importer = std::make_shared<DrumImporter> (false);
        importer->maxChopLength = c.maxChopLength;
        addLongWavTrack (*importer, folder, "take.wav", neverQuiet (20000), c.cuts);

        const auto& chops = *importer->tracks->at (0)->chops;
        EXPECT_EQ (chops.at (0)->length, c.expectedFirstLength) << c.cuts[1];
        EXPECT_EQ (chops.at (0)->end, c.expectedFirstLength);
        // The last chop has no next cut to stop it. It runs to the buffer's end, 20000 - 10000,
        // unless maxChopLength caps it at 4800.
        EXPECT_EQ (chops.at (c.cuts[1])->length, c.maxChopLength > 0 ? 4800 : 20000 - c.cuts[1]) << "the last chop runs to the end";
    }
}

TEST (TracksAndCuts, TailTrimmingEndsAChopAtTheSilenceThreshold)
{
    // A -6.04 dB burst of 480 samples followed by silence dies away 3107 samples after its start at -85 dB.
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    // With the default threshold, the -6.04 dB burst of 480 samples is heard until sample 3107,
    // the same figure the tail trimmer's own tests derive.
    addLongWavTrack (*importer, folder, "take.wav", hitsAt ({ 0, 20000 }, { -6.04f, -6.04f }, 40000), { 0, 20000 });

    // The chop length and the fat sample's layer length must agree, since the layer is cut from
    // the chop.
    EXPECT_EQ (importer->tracks->at (0)->chops->at (0)->length, 3107);
    EXPECT_EQ (importer->fatSamples->at (0)->layers[0].getNumSamples(), 3107);

    // A lower threshold hears the tail for longer.
    importer->silenceDb = -90.0f;
    // Changing silenceDb has no effect until calculateAlternativeSamples runs the chop rebuild
    // again.
    importer->calculateAlternativeSamples (false);
    EXPECT_GT (importer->tracks->at (0)->chops->at (0)->length, 3107);
}

TEST (TracksAndCuts, CutFailuresOfTheChopRebuild)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "close.wav", neverQuiet (20000), { 0, 10000 });

    kalvor::testsupport::writeRecording (folder / "room.wav", neverQuiet (20000));
    // The reference track is cut at 0 and 10000. A new track cut at 5000 has no reference hit
    // there, so the rebuild refuses it.
    EXPECT_EQ (messageOf ([&]
                          { importer->addTrack ({ urlOf (folder / "room.wav") }, Mode::longWav, cutsAt ({ 0, 5000 })); }),
               "Cut 5000 has no matching hit in the reference track");

    auto outside = std::make_shared<DrumImporter> (false);
    // A 20000-sample buffer holds positions 0 to 19999, so a cut at 20000 lies outside it.
    EXPECT_EQ (messageOf ([&]
                          { addLongWavTrack (*outside, folder, "short.wav", neverQuiet (20000), { 0, 20000 }); }),
               "Cut 20000 is outside the audio buffer");
}

TEST (TracksAndCuts, ShorterTracksArePaddedToTheLongest)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "long.wav", neverQuiet (20000), { 0 });
    // The short track's buffer is padded with silence to 20000 samples, while its totalLength
    // keeps its own 12000.
    addLongWavTrack (*importer, folder, "short.wav", neverQuiet (12000), { 0 });

    const auto& shortTrack = *importer->tracks->at (1);
    EXPECT_EQ (importer->longestTrackLength, 20000);
    EXPECT_EQ (shortTrack.totalLength, 12000);
    EXPECT_EQ (shortTrack.buffer->getNumSamples(), 20000);
    EXPECT_EQ (shortTrack.buffer->getSample (0, 19999), 0.0f);

    // Removing the longest track recomputes longestTrackLength from the tracks that remain.
    importer->removeTrack (0);
    EXPECT_EQ (importer->longestTrackLength, 12000);
}

TEST (TracksAndCuts, APaddedTrackMustFitATrackToo)
{
    // A mono recording of 2^22 + 1 frames (87 seconds at 48 kHz, a sparse file), then a
    // short one of 64 channels: laid as long as the first, it would hold more than the
    // 2^28 samples a track holds.
    TestFolder folder;
    const auto kick = folder / "kick.wav";
    kalvor::testsupport::writeSilence (kick, 1, 1, 48000.0, kalvor::testsupport::TestAudioFormat::wav16);
    // The WAV header claims 2^22 + 1 frames, while the file stays small.
    kalvor::testsupport::claimWavLength (kick, (std::uint64_t (1) << 22) + 1);
    writeSingleHit (folder / "room.wav", 4800, 0.0f, 100, 48000.0, 64);

    auto importer = std::make_shared<DrumImporter> (false);
    importer->addTrack ({ urlOf (kick) }, Mode::longWav, {});

    // Padded to 2^22 + 1 frames, 64 channels make 2^28 + 64 samples, which is 64 more than a track
    // holds. The refusal names room.wav even though its own audio is short.
    EXPECT_EQ (messageOf ([&]
                          { importer->addTrack ({ urlOf (folder / "room.wav") }, Mode::longWav, {}); }),
               "room.wav is too long to load: a track holds at most 268435456 samples over all its channels (46 minutes of stereo at 48 kHz)");
    EXPECT_EQ (importer->tracks->size(), 1u);
    // The refusal keeps the first track and the longest length it set.
    EXPECT_EQ (importer->longestTrackLength, (1 << 22) + 1);
}

TEST (TracksAndCuts, CutEditsOnATrack)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "take.wav", hitsAt ({ 0, 10000 }, { 0.0f, -10.0f }, 20000), { 0, 10000 });
    auto& track = *importer->tracks->at (0);

    // Each call with true flips the flag here: the first call turns the active cut off, and the
    // second turns it back on. Each call also recalculates the fat samples, so the fat sample at
    // index 1 follows the flag.
    track.setCutActive (10000, true);
    EXPECT_FALSE (track.chops->at (10000)->active);
    EXPECT_FALSE (importer->fatSamples->at (1)->active) << "the toggle recalculated";

    track.setCutActive (10000, true);
    EXPECT_TRUE (track.chops->at (10000)->active);
    EXPECT_TRUE (importer->fatSamples->at (1)->active);

    track.shiftChop (0, false, false);
    // shiftChop with these flags moves the round-robin shift down by one, from 0 to -1.
    EXPECT_EQ (track.chops->at (0)->rrShift, -1);

    // Position 5 holds no cut. Each edit on it writes a line to the log history instead of
    // throwing, and the test finds that line with logged.
    track.setCutActive (5, true);
    EXPECT_TRUE (logged ("[debug]: cut not found"));
    track.shiftChop (5, true, true);
    EXPECT_TRUE (logged ("[warn]: you're trying to shift a chop that doesn't exist!"));
    track.setChopLevel (5, -3.0f);
    EXPECT_TRUE (logged ("[warn]: trying to override a cut db that doesn't exist"));
    Track::Chop record;
    record.start = 5;
    track.copyCutFlags (record);
    EXPECT_TRUE (logged ("[warn]: can't copy active flag, cut was not found"));
}

TEST (TracksAndCuts, ProjectCutRecordsCarryFlagsAndShifts)
{
    TestFolder folder;
    auto cuts = cutsAt ({ 0, 10000 });
    cuts[1].active = false;
    cuts[1].rrShift = 2;
    // Active and rrShift of a record are kept. The level is computed again from the audio, so 12.0
    // is not kept.
    cuts[1].level = 12.0; // derived values of a record are recomputed

    kalvor::testsupport::writeRecording (folder / "take.wav", hitsAt ({ 0, 10000 }, { 0.0f, -10.0f }, 20000));
    auto longWav = std::make_shared<DrumImporter> (false);
    longWav->addTrack ({ urlOf (folder / "take.wav") }, Mode::longWav, cuts);

    const auto& chop = *longWav->tracks->at (0)->chops->at (10000);
    EXPECT_FALSE (chop.active);
    EXPECT_EQ (chop.rrShift, 2);
    EXPECT_NE (chop.level, 12.0);

    // Individual files take the flags of records at their chops' starts.
    const auto files = writeHitFiles (folder, "hit", { 1000, 1000 });
    auto individual = std::make_shared<DrumImporter> (false);
    auto flags = cutsAt ({ 1000 });
    flags[0].active = false;
    // The second file's chop starts at 1000, so the record at 1000 deactivates it.
    individual->addTrack (urlsOf (files), Mode::individualWavs, flags);
    EXPECT_FALSE (individual->tracks->at (0)->chops->at (1000)->active);
}

TEST (TracksAndCuts, TrackMetadata)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "take.wav", neverQuiet (4800), { 0 });
    auto& track = *importer->tracks->at (0);

    importer->setTrackMetadata (0, "Kick In", "kick-in");
    EXPECT_EQ (track.name, "Kick In");
    EXPECT_EQ (track.mixerInput, "kick-in");
    EXPECT_EQ (importer->trackSourceNames.at (0), "take") << "the source name stays";

    importer->setTrackMetadata (0, "Kick In", "");
    EXPECT_EQ (track.mixerInput, "");

    // Both indices are out of range for a sound with only one track, at index 0.
    EXPECT_EQ (messageOf ([&]
                          { importer->setTrackMetadata (1, "x", ""); }),
               "Track metadata index is out of range");
    EXPECT_EQ (messageOf ([&]
                          { importer->setTrackMetadata (-1, "x", ""); }),
               "Track metadata index is out of range");
    EXPECT_EQ (messageOf ([&]
                          { importer->setTrackMetadata (0, "", ""); }),
               "Track name must not be empty");
    // A mixer input that is not a known Kalvor input is refused. Here the text differs from the
    // known "kick-in" by a space.
    EXPECT_EQ (messageOf ([&]
                          { importer->setTrackMetadata (0, "Other", "kick in"); }),
               "Mixer input is not a known Kalvor input");
    // The failed calls leave the name and mixer input as the last successful call set them.
    EXPECT_EQ (track.name, "Kick In");
    EXPECT_EQ (track.mixerInput, "");
}

TEST (TracksAndCuts, CloneCopiesAudioAndChops)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    addLongWavTrack (*importer, folder, "take.wav", hitsAt ({ 0, 10000 }, { 0.0f, -10.0f }, 20000), { 0, 10000 });
    const auto& original = *importer->tracks->at (0);

    // The clone is a deep copy with no delegate. It has its own buffer and its own chop objects
    // but the same samples and lengths.
    const auto copy = original.clone();
    EXPECT_EQ (copy->delegate, nullptr);
    EXPECT_NE (copy->buffer, original.buffer);
    EXPECT_EQ (copy->buffer->getSample (0, 10000), original.buffer->getSample (0, 10000));
    EXPECT_NE (copy->chops->at (0), original.chops->at (0));
    EXPECT_EQ (copy->chops->at (10000)->length, original.chops->at (10000)->length);

    // Changing the copy's chop must not touch the original, which proves the chops are not shared.
    copy->chops->at (0)->active = false;
    EXPECT_TRUE (original.chops->at (0)->active);
}
