/*
 * Tests the static planning that picks which captured WAV files to import as round robins: each
 * file is measured, grouped by level as hits are inside a sound, and the returned indices are the
 * files each group keeps under the limit. Every bad option or file, a duplicate included, must
 * fail with invalid_argument and a fixed message. A sound's own planning call, its limit setter,
 * and the clean-up that drops unkept captures from individual-WAV tracks are checked against the
 * same grouping.
 */
#include "SoundTestSupport.h"
#include "app/Utf8Paths.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeSingleHit;

namespace
{
    using Indices = std::vector<std::size_t>;

    // Peak grouping, 2 dB separation unless one is given, and the limit as given; other options
    // keep their defaults.
    DrumImporter::RoundRobinImportOptions peakOptions (int maxRoundRobins, float separationDb = 2.0f)
    {
        DrumImporter::RoundRobinImportOptions options;
        options.separationDb = separationDb;
        options.maxRoundRobins = maxRoundRobins;
        options.roundRobinGrouping = 0;
        return options;
    }

    /** One file per level, "capture-<i>.wav", a 480-sample hit in 4800 samples. */
    juce::Array<juce::URL> capturesAt (const TestFolder& folder, const std::vector<float>& levelsDb)
    {
        std::vector<std::filesystem::path> files;

        for (std::size_t i = 0; i < levelsDb.size(); ++i)
        {
            files.push_back (folder / ("capture-" + std::to_string (i) + ".wav"));
            writeSingleHit (files.back(), 4800, levelsDb[i], 480);
        }

        return urlsOf (files);
    }
} // namespace

TEST (RoundRobinPlanning, KeepsTheLeaderAndTheEarliestCapturesOfEachGroup)
{
    TestFolder folder;
    const auto files = capturesAt (folder, { -1.0f, -1.5f, -2.9f, -3.0f, -8.0f, -8.2f });

    // Groups {0, 1, 2}, {3} (exactly 2 dB below the leader starts a group) and {4, 5}.
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, peakOptions (2)), (Indices { 0, 1, 3, 4, 5 }));
    // A limit of 1 keeps the first file of each group, 0, 3 and 4; a limit of 0 keeps every file,
    // and zero separation gives every file its own group, so a limit of 1 drops nothing.
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, peakOptions (1)), (Indices { 0, 3, 4 }));
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, peakOptions (0)), (Indices { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, peakOptions (1, 0.0f)), (Indices { 0, 1, 2, 3, 4, 5 }));
}

TEST (RoundRobinPlanning, RmsGroupingMeasuresTheOpeningOfEachCapture)
{
    TestFolder folder;

    // A 0 dB click before a -6.5 dB body, beside a steady -6 dB capture: apart by peak,
    // together by RMS, unless the chop limit cuts the window down to the click.
    kalvor::testsupport::TestRecording clicked;
    clicked.length = 4800;
    clicked.hits = { { 0, 10, 0.0f }, { 10, 4790, -6.5f } };
    kalvor::testsupport::writeRecording (folder / "clicked.wav", clicked);
    writeSingleHit (folder / "steady.wav", 4800, -6.0f, 4800);
    const auto files = urlsOf ({ folder / "clicked.wav", folder / "steady.wav" });

    auto options = peakOptions (1);
    // By peak the click reads 0 dB against -6, so the files are 6 dB apart and each leads its own
    // group.
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, options), (Indices { 0, 1 }));

    options.roundRobinGrouping = 1;
    // By RMS the ten-sample click barely lifts the -6.5 dB body, so the files fall within 2 dB;
    // the steady file is louder and leads, so it alone is kept though it comes second.
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, options), (Indices { 1 }));

    // 10 / 48000 s covers just the ten click samples, so the measured window holds only the 0 dB
    // click and the files part again.
    options.maxChopLength = 10.0 / 48000.0;
    EXPECT_EQ (DrumImporter::planRoundRobinImport (files, options), (Indices { 0, 1 }));
}

TEST (RoundRobinPlanning, RefusesBadOptionsAndFiles)
{
    TestFolder folder;
    const auto files = capturesAt (folder, { -1.0f });
    kalvor::testsupport::writeFile (folder / "notes.txt", "not audio");
    const auto path = [&] (const char* name)
    { return kalvor::studio::utf8Of (folder / name); };

    struct Case
    {
        juce::Array<juce::URL> files;
        std::function<void (DrumImporter::RoundRobinImportOptions&)> change;
        std::string message;
    };

    const auto upperCase = urlOf (folder / "CAPTURE-0.wav");
    // Each case either changes one option of a valid plan or passes bad files; the folder itself
    // counts as missing, and a text file as unreadable audio.
    const std::vector<Case> cases {
        { {}, {}, "Round-robin import planning requires at least one WAV file" },
        { files, [] (auto& o)
          { o.maxRoundRobins = 129; },
          "Maximum round robins must be between 0 and 128" },
        { files, [] (auto& o)
          { o.maxRoundRobins = -1; },
          "Maximum round robins must be between 0 and 128" },
        { files, [] (auto& o)
          { o.separationDb = -0.5f; },
          "Round-robin separation must be a finite non-negative value" },
        { files, [] (auto& o)
          { o.separationDb = std::numeric_limits<float>::quiet_NaN(); },
          "Round-robin separation must be a finite non-negative value" },
        { files, [] (auto& o)
          { o.roundRobinGrouping = 2; },
          "Unknown round-robin grouping method" },
        { files, [] (auto& o)
          { o.rmsWindowMs = 1001; },
          "RMS window must be between 1 and 1000 ms" },
        { files, [] (auto& o)
          { o.silenceDb = std::numeric_limits<float>::infinity(); },
          "Tail silence threshold must be finite" },
        { files, [] (auto& o)
          { o.maxChopLength = -1.0; },
          "Maximum chop length must be a finite non-negative value" },
        { urlsOf ({ folder / "gone.wav" }), {}, "Captured reference file is missing: " + path ("gone.wav") },
        { urlsOf ({ folder.path() }), {}, "Captured reference file is missing: " + kalvor::studio::utf8Of (folder.path()) },
        { urlsOf ({ folder / "notes.txt" }), {}, "Captured reference file is not readable audio: " + path ("notes.txt") },
    };

    for (const auto& c : cases)
    {
        auto options = peakOptions (2);

        if (c.change)
            c.change (options);

        // The call runs twice: once to check the exception type, once to read the exact message.
        EXPECT_THROW (DrumImporter::planRoundRobinImport (c.files, options), std::invalid_argument) << c.message;
        EXPECT_EQ (messageOf ([&]
                              { DrumImporter::planRoundRobinImport (c.files, options); }),
                   c.message);
    }

    // The same file twice, even spelt in another case, is one capture listed twice.
    writeSingleHit (folder / "CAPTURE-0.wav", 4800, -1.0f, 480);
    // The expected message names the second entry, the upper-case spelling, as the duplicate.
    EXPECT_EQ (messageOf ([&]
                          { DrumImporter::planRoundRobinImport ({ files[0], upperCase }, peakOptions (2)); }),
               "Captured reference files contain a duplicate: " + path ("CAPTURE-0.wav"));
}

TEST (RoundRobinPlanning, TheLimitOfASound)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    importer->roundRobinGrouping = 0;
    // This call takes its grouping from the importer; the two files, 0.5 dB apart, form one group
    // and both are kept.
    EXPECT_EQ (importer->planRoundRobinImportForEmptySound (capturesAt (folder, { -1.0f, -1.5f })), (Indices { 0, 1 }));

    EXPECT_EQ (messageOf ([&]
                          { importer->setMaxRoundRobins (129); }),
               "Maximum round robins must be between 0 and 128");

    const std::vector<int> cuts { 0, 4800, 9600, 14400 };
    // Levels 0, -0.5 and -1 form one group, and -6 forms another.
    addLongWavTrack (*importer, folder, "kick.wav", hitsAt (cuts, { 0.0f, -0.5f, -1.0f, -6.0f }, 19200), cuts);
    // With a track added the sound is no longer empty, and planning for an empty sound is refused.
    EXPECT_THROW (importer->planRoundRobinImportForEmptySound (capturesAt (folder, { -1.0f })), std::logic_error);

    const auto activeHits = [&]
    { return std::count_if (importer->fatSamples->begin(), importer->fatSamples->end(), [] (const auto& s)
                            { return s->active; }); };

    // The setter applies the limit at once by switching hits off in the sound's samples.
    importer->setMaxRoundRobins (1);
    EXPECT_EQ (activeHits(), 2) << "the earliest hit of each group stays";
    importer->setMaxRoundRobins (0);
    EXPECT_EQ (activeHits(), 4);
}

TEST (CapturedSoundCleanUp, DropsWhatTheGroupsDoNotKeep)
{
    TestFolder folder;
    const std::vector<float> levels { 0.0f, -0.5f, -1.0f, -6.0f };
    std::vector<std::filesystem::path> first, second;

    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        first.push_back (folder / ("main/hit" + std::to_string (i + 1) + ".wav"));
        second.push_back (folder / ("room/hit" + std::to_string (i + 1) + ".wav"));
        writeSingleHit (first.back(), 2400, levels[i], 480);
        // Each room capture sits 10 dB below its main capture.
        writeSingleHit (second.back(), 2400, levels[i] - 10.0f, 480);
    }

    auto importer = std::make_shared<DrumImporter> (false);
    importer->addTrack (urlsOf (first), DrumImporter::TrackImportMode::individualWavs, {});
    importer->addTrack (urlsOf (second), DrumImporter::TrackImportMode::individualWavs, {});
    importer->setTrackMetadata (1, "Room", "room-mono-front");

    const auto trackList = importer->tracks;
    EXPECT_EQ (importer->cleanUpCapturedSound ({}), (Indices { 0, 1, 2, 3 }));
    EXPECT_EQ (importer->tracks, trackList) << "nothing to drop, nothing changes";

    importer->setMaxRoundRobins (2);
    // A callback that returns true ends the clean-up with this message and leaves the track list
    // untouched.
    EXPECT_EQ (messageOf ([&]
                          { importer->cleanUpCapturedSound ([]
                                                            { return true; }); }),
               "Captured-sound cleanup was cancelled");
    EXPECT_EQ (importer->tracks, trackList);

    // At a limit of 2 the group 0, -0.5, -1 keeps its first two captures and -6 keeps its own, so
    // hit3 is dropped from both tracks.
    EXPECT_EQ (importer->cleanUpCapturedSound ({}), (Indices { 0, 1, 3 }));
    // The tracks are rebuilt as a new list; the second keeps its name, mixer input and delegate,
    // and three samples remain.
    ASSERT_EQ (importer->tracks->size(), 2u);
    EXPECT_NE (importer->tracks, trackList);
    EXPECT_EQ (importer->tracks->at (0)->files.size(), 3);
    EXPECT_EQ (importer->tracks->at (1)->files[2].getLocalFile().getFileName(), "hit4.wav");
    EXPECT_EQ (importer->tracks->at (1)->name, "Room");
    EXPECT_EQ (importer->tracks->at (1)->mixerInput, "room-mono-front");
    EXPECT_EQ (importer->tracks->at (1)->delegate, importer.get());
    EXPECT_EQ (importer->fatSamples->size(), 3u);
}

TEST (CapturedSoundCleanUp, OnlyForIndividualCaptures)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    // With no tracks nothing is kept and nothing fails.
    EXPECT_TRUE (importer->cleanUpCapturedSound ({}).empty());

    addLongWavTrack (*importer, folder, "kick.wav", hitsAt ({ 0 }, { 0.0f }, 4800), { 0 });
    EXPECT_EQ (messageOf ([&]
                          { importer->cleanUpCapturedSound ({}); }),
               "Capture cleanup requires individual-WAV tracks");
}
