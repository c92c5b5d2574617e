/*
 * Tests saving and loading the .k-studio sound project through DrumImporter, and the validation
 * applied to its JSON. projectWith builds a minimal valid project with chosen members changed.
 * twoTrackSound builds a sound with many options set, so a save-then-load round trip can compare
 * whole texts from toJson. A failed save must leave the old file and its folder as they were,
 * whether the target folder is missing, the disk fills, the path is too long or no sample rate is
 * set. hasUnsavedChanges is checked after each outcome. Loading is tested for progress reports,
 * cancellation, backslash and non-ASCII paths, and members it does not write.
 */
#include "SoundTestSupport.h"

#include "app/Utf8Paths.h"
#include "app/WindowsPathLength.h"
#include "testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

using namespace soundtest;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    /** The smallest valid project, with members replaced, added or (with null) removed. */
    rapidjson::Document projectWith (const char* changes)
    {
        // Removing name from this base gives the "name" not found case.
        rapidjson::Document project;
        project.Parse (R"({"name": "Kick", "transientAttack": 0.0, "transientDuration": 0.0, "separationDb": 2.0,
                           "silenceDb": -85.0, "sampleFadeOutMs": 20, "audioFiles": []})");
        rapidjson::Document overrides;
        overrides.Parse (changes);

        // Each override first removes the member, so a changed value replaces it instead of adding
        // a duplicate key; a null value stops after the removal.
        for (auto& member : overrides.GetObject())
        {
            project.RemoveMember (member.name.GetString());

            // Name and value are copied with project's allocator, so they stay valid after
            // overrides is destroyed on return.
            if (! member.value.IsNull())
                project.AddMember (rapidjson::Value (member.name, project.GetAllocator()),
                                   rapidjson::Value (member.value, project.GetAllocator()),
                                   project.GetAllocator());
        }

        return project;
    }

    /** A sound of two long-WAV tracks, three hits each, with every kind of setting. */
    std::shared_ptr<DrumImporter> twoTrackSound (const TestFolder& folder)
    {
        auto importer = std::make_shared<DrumImporter> (false);
        importer->name = "Kick";
        // The project file sits directly in the test folder, so the audio paths are saved relative
        // to it as audio/in.wav and audio/out.wav.
        importer->projectFolder = folder.path();
        importer->projectFile = folder / "Kick.k-studio";
        const std::vector<int> cuts { 0, 4800, 9600 };
        addLongWavTrack (*importer, folder, "audio/in.wav", hitsAt (cuts, { 0.0f, -6.0f, -12.0f }, 14400), cuts);
        addLongWavTrack (*importer, folder, "audio/out.wav", hitsAt (cuts, { -3.0f, -9.0f, -15.0f }, 14400), cuts);
        importer->setTrackMetadata (1, "Kick Out", "kick-out");
        // -2.25 is exact in binary, so the loaded pregain can be compared with ==.
        importer->tracks->at (0)->pregain = -2.25;
        // The middle hit is off on track 0 but active on track 1, so the flags must be restored
        // per track.
        importer->tracks->at (0)->setCutActive (4800, false);
        importer->tracks->at (1)->setCutActive (4800, true);
        // This value has more decimals than the file keeps; it is saved as 0.123.
        importer->chokeTime = 0.12345;
        importer->transientAttack = 0.1;
        importer->selfDampening = true;
        importer->alternativeSampleDbRanges = { { -100.0f, -10.0f }, { -10.0f, 0.01f } };
        return importer;
    }
} // namespace

TEST (SoundProjectFile, SaveThenLoadGivesTheSameTextAndNoUnsavedChanges)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);
    // A freshly built sound counts as unsaved before its first save.
    ASSERT_TRUE (importer->hasUnsavedChanges());

    // An empty juce::String means success; any other value is the error message.
    ASSERT_EQ (importer->saveSoundProject(), juce::String());
    EXPECT_FALSE (importer->hasUnsavedChanges());
    const auto saved = readFile (folder / "Kick.k-studio");
    // The file on disk is exactly the text toJson returns.
    EXPECT_EQ (saved, importer->toJson());
    EXPECT_NE (saved.find ("\"audioFiles\": [\n        \"audio/in.wav\",\n        \"audio/out.wav\"\n    ]"), std::string::npos) << saved;
    EXPECT_NE (saved.find ("\"chokeTime\": 0.123,"), std::string::npos) << "at most three decimals, from the single-precision value";
    EXPECT_NE (saved.find ("{\"min\":-10.0,\"max\":0.01}"), std::string::npos) << "a float keeps its decimal value";

    std::vector<double> reported;
    auto loaded = std::make_shared<DrumImporter> (false);
    double progress = 0.0;
    // No cancel check is given, only a progress callback.
    loaded->loadSoundProject (folder / "Kick.k-studio", progress, {}, [&] (double p)
                              { reported.push_back (p); });

    EXPECT_FALSE (loaded->hasUnsavedChanges());
    EXPECT_EQ (loaded->toJson(), saved);
    // This two-track project reports two steps of 0.45 between the start and the final 1.0.
    EXPECT_EQ (reported, (std::vector<double> { 0.0, 0.45, 0.9, 1.0 }));
    EXPECT_EQ (loaded->tracks->at (1)->name, "Kick Out");
    EXPECT_EQ (loaded->tracks->at (1)->mixerInput, "kick-out");
    EXPECT_EQ (loaded->tracks->at (0)->pregain, -2.25);
    EXPECT_FALSE (loaded->tracks->at (0)->chops->at (4800)->active);
    // The loaded value equals 0.123 rounded to float and then widened to double, because the value
    // is read at single precision.
    EXPECT_EQ (loaded->chokeTime, static_cast<double> (0.123f));
    EXPECT_EQ (loaded->alternativeSampleDbRanges, importer->alternativeSampleDbRanges);
    // projectFolder comes from the file's location, and exportPath comes back as the name, Kick,
    // although twoTrackSound never set it.
    EXPECT_EQ (loaded->projectFolder, folder.path());
    EXPECT_EQ (loaded->exportPath, "Kick");
}

TEST (SoundProjectFile, IndividualWavTracksKeepTheirCutFlags)
{
    TestFolder folder;
    for (int i = 1; i <= 3; ++i)
    {
        kalvor::testsupport::writeSingleHit (folder / ("in/hit" + std::to_string (i) + ".wav"), 600, -3.0f * static_cast<float> (i), 200);
        kalvor::testsupport::writeSingleHit (folder / ("out/hit" + std::to_string (i) + ".wav"), 600, -4.0f * static_cast<float> (i), 200);
    }

    auto importer = std::make_shared<DrumImporter> (false);
    importer->projectFolder = folder.path();
    importer->projectFile = folder / "Snare.k-studio";
    importer->addTrack (urlsOf ({ folder / "in/hit1.wav", folder / "in/hit2.wav", folder / "in/hit3.wav" }), DrumImporter::TrackImportMode::individualWavs, {});
    importer->addTrack (urlsOf ({ folder / "out/hit1.wav", folder / "out/hit2.wav", folder / "out/hit3.wav" }), DrumImporter::TrackImportMode::individualWavs, {});
    // The second hit's start is taken from track 0 and used as the key for both tracks below.
    const auto second = chopStarts (*importer->tracks->at (0))[1];

    for (auto& track : *importer->tracks)
    {
        track->setCutActive (second, false);
        // shiftChop with true raises rrShift to 1, as checked after loading.
        track->shiftChop (second, true, false);
    }

    ASSERT_EQ (importer->saveSoundProject(), juce::String());
    const auto text = readFile (folder / "Snare.k-studio");
    // Individual-WAV tracks are saved as an array of arrays, one inner list per track, unlike the
    // flat list of long-WAV files.
    EXPECT_NE (text.find ("\"audioFiles\": [[\n            \"in/hit1.wav\",\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("\n        ], [\n            \"out/hit1.wav\""), std::string::npos) << text;

    const auto loaded = loadProject (folder / "Snare.k-studio");
    EXPECT_TRUE (loaded->individualWavs);
    EXPECT_EQ (loaded->toJson(), text);

    for (const auto& track : *loaded->tracks)
    {
        EXPECT_FALSE (track->chops->at (second)->active);
        EXPECT_EQ (track->chops->at (second)->rrShift, 1);
    }
}

TEST (SoundProjectFile, UnknownMembersAndTheExportTypeSurviveInPlace)
{
    TestFolder folder;
    writeFile (folder / "Tom.k-studio", R"({"comment": "mine", "name": "Tom", "printReport": false, "transientAttack": 0.0,
        "transientDuration": 0.0, "separationDb": 2.0, "silenceDb": -85.0, "sampleFadeOutMs": 20, "audioFiles": [],
        "fileExportType": "flac16bit"})");

    const auto loaded = loadProject (folder / "Tom.k-studio");
    EXPECT_EQ (loaded->fileExportType, "flac16bit");
    EXPECT_EQ (loaded->roundRobinGrouping, 0) << "a project without a grouping groups by peak";

    const auto text = loaded->toJson();
    // The members the importer does not write (comment, printReport) and fileExportType keep their
    // original order at the top, ahead of name and the members it writes.
    EXPECT_EQ (text.rfind ("{\n    \"comment\": \"mine\",\n    \"printReport\": false,\n    \"fileExportType\": \"flac16bit\",\n    \"name\": \"Tom\",\n", 0), 0u) << text;
    // Grouping 0 is written as peak.
    EXPECT_NE (text.find ("\"roundRobinGrouping\": \"peak\""), std::string::npos);
}

TEST (SoundProjectFile, PeakNormalisedRmsLoadsAsRmsWithoutItsRanges)
{
    TestFolder folder;
    writeFile (folder / "Hat.k-studio", R"({"name": "Hat", "transientAttack": 0.0, "transientDuration": 0.0, "separationDb": 2.0,
        "silenceDb": -85.0, "sampleFadeOutMs": 20, "audioFiles": [], "roundRobinGrouping": "peakNormalizedRms",
        "alternativeSampleDbRanges": [{"min": -100.0, "max": 0.0}]})");

    const auto loaded = loadProject (folder / "Hat.k-studio");
    // peakNormalizedRms loads as grouping 1 and is written back as rms; its custom ranges are
    // dropped.
    EXPECT_EQ (loaded->roundRobinGrouping, 1);
    EXPECT_TRUE (loaded->alternativeSampleDbRanges.empty());

    const auto text = loaded->toJson();
    EXPECT_NE (text.find ("\"roundRobinGrouping\": \"rms\""), std::string::npos);
    EXPECT_EQ (text.find ("alternativeSampleDbRanges"), std::string::npos);
}

TEST (SoundProjectFile, WindowsBackslashPathsLoad)
{
    TestFolder folder;
    kalvor::testsupport::writeRecording (folder / "audio/kick in.wav", hitsAt ({ 0, 4800 }, { 0.0f, -6.0f }, 9600));
    writeFile (folder / "Kick.k-studio", R"({"name": "Kick", "transientAttack": 0.0, "transientDuration": 0.0, "separationDb": 2.0,
        "silenceDb": -85.0, "sampleFadeOutMs": 20, "audioFiles": ["audio\\kick in.wav"],
        "cuts": [{"cut": 0, "active": true}, {"cut": 4800, "active": true}]})");

    const auto loaded = loadProject (folder / "Kick.k-studio");
    ASSERT_EQ (loaded->tracks->size(), 1u);
    // The backslash path resolves to audio/kick in.wav; pathOf turns the JUCE file back into a
    // filesystem path for the comparison.
    EXPECT_EQ (kalvor::studio::pathOf (loaded->tracks->at (0)->files[0].getLocalFile()), folder / "audio" / "kick in.wav");
    // One fatSample for each of the two active cuts on the single track.
    EXPECT_EQ (loaded->fatSamples->size(), 2u);
    // The path is saved back with a forward slash.
    EXPECT_NE (loaded->toJson().find ("\"audio/kick in.wav\""), std::string::npos);
}

// The project stores a path beyond any one code page as UTF-8 with slashes, whichever
// system saved it, and it leads back to the same file.
TEST (SoundProjectFile, NonAsciiPathsAreStoredAsUtf8WithSlashes)
{
    TestFolder folder;
    // A folder and file name holding multi-byte UTF-8 characters, relative to the project folder.
    const std::string relative = "Aufnahmen \xc3\xa9\xe9\xbc\x93/Kick \xce\xb4.wav";
    auto importer = std::make_shared<DrumImporter> (false);
    importer->name = "Kick";
    importer->projectFolder = folder.path();
    importer->projectFile = folder / "Kick.k-studio";
    const std::vector<int> cuts { 0, 4800 };
    addLongWavTrack (*importer, folder, relative, hitsAt (cuts, { 0.0f, -6.0f }, 9600), cuts);

    ASSERT_EQ (importer->saveSoundProject(), juce::String());
    const auto saved = readFile (folder / "Kick.k-studio");
    EXPECT_NE (saved.find ("\"" + relative + "\""), std::string::npos) << saved;

    const auto loaded = loadProject (folder / "Kick.k-studio");
    ASSERT_EQ (loaded->tracks->size(), 1u);
    const auto file = loaded->tracks->at (0)->files[0].getLocalFile();
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    // CharPointer_UTF8 makes JUCE read the expected bytes as UTF-8 rather than in the local code
    // page.
    EXPECT_EQ (file.getParentDirectory().getFileName(), juce::String (juce::CharPointer_UTF8 ("Aufnahmen \xc3\xa9\xe9\xbc\x93")));
    EXPECT_EQ (loaded->toJson(), saved);
}

TEST (SoundProjectFile, InvalidProjectsAreRefusedWithTheirMessage)
{
    // changes is merged by projectWith, message is the exact text messageOf must return, and
    // layoutProblem selects invalid_argument over runtime_error.
    struct Case
    {
        const char* changes;
        const char* message;
        bool layoutProblem;
    };

    // Messages are matched exactly, leading spaces included; entry numbers count from 1, so the
    // single element 5 in cuts is reported as entry 1.
    const Case cases[] = {
        { R"({"name": null})", R"( \"name\" not found)", false },
        { R"({"separationDb": "2"})", " separationDb: must be a float", false },
        { R"({"sampleFadeOutMs": -1})", " sampleFadeOutMs: must be a positive integer", false },
        { R"({"audioFiles": [["a.wav"], "b.wav"]})", "audioFiles cannot mix individual-WAV and long-WAV tracks", true },
        { R"({"audioFiles": [[]]})", "an individual-WAV track must contain at least one file", true },
        { R"({"audioFiles": ["a.wav", 3]})", "long-WAV track entries must be filenames", true },
        { R"({"maxRoundRobins": 129})", "maxRoundRobins must be an integer from 0 to 128 (0 means unlimited)", false },
        { R"({"maxRoundRobins": -1})", "maxRoundRobins must be an integer from 0 to 128 (0 means unlimited)", false },
        { R"({"maxRoundRobins": 3.5})", "maxRoundRobins must be an integer from 0 to 128 (0 means unlimited)", false },
        { R"({"roundRobinGrouping": "loud"})", "roundRobinGrouping must be either peak or rms", false },
        { R"({"rmsWindowMs": 0})", "rmsWindowMs must be an integer from 1 to 1000", false },
        { R"({"rmsWindowMs": 1001})", "rmsWindowMs must be an integer from 1 to 1000", false },
        { R"({"audioFiles": ["a.wav", "b.wav"], "trackNames": ["a"]})", "trackNames must contain one name per audio layer", false },
        { R"({"cuts": [{"cut": -5, "active": true}]})", " cut: must be a positive integer", false },
        { R"({"cuts": [{"cut": 5, "active": true}, {"cut": 9}]})", R"( \"active\" not found)", false },
        { R"({"cuts": [5]})", "cuts entry 1: must be an object", false },
        { R"({"transientMode": "snare"})", "transientMode not recognised, it must be either cymbal or drum", false },
        { R"({"fileExportType": "mp3"})", "fileExportType not recognised", false },
        { R"({"audioFiles": ["a.wav"], "trackNames": [3]})", "trackNames entry 1: must be a string", false },
        { R"({"alternativeSampleDbRanges": [[-100, 0]]})", "alternativeSampleDbRanges entry 1: must be an object", false },
    };

    for (const auto& c : cases)
    {
        const auto project = projectWith (c.changes);
        EXPECT_EQ (messageOf ([&]
                              { DrumImporter::validateSoundProject (project); }),
                   c.message)
            << c.changes;

        // invalid_argument derives from logic_error, not runtime_error, so the two checks tell the
        // two kinds of failure apart.
        if (c.layoutProblem)
            EXPECT_THROW (DrumImporter::validateSoundProject (project), std::invalid_argument) << c.changes;
        else
            EXPECT_THROW (DrumImporter::validateSoundProject (project), std::runtime_error) << c.changes;
    }

    // The cymbal mode and the bounds 128 and 1000 are accepted, so both upper limits are
    // inclusive.
    EXPECT_NO_THROW (DrumImporter::validateSoundProject (projectWith (R"({"transientMode": "cymbal", "maxRoundRobins": 128, "rmsWindowMs": 1000})")));
}

TEST (SoundProjectFile, AFailedSaveLeavesTheTargetAsItWas)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);

    // The parent folder does not exist, so the temporary file cannot be created, and the folder
    // must not be created either.
    importer->projectFile = folder / "missing/Kick.k-studio";
    EXPECT_EQ (importer->saveSoundProject().toStdString(),
               "Could not create a temporary sound project beside " + kalvor::studio::utf8Of (folder / "missing/Kick.k-studio"));
    EXPECT_FALSE (std::filesystem::exists (folder / "missing"));

    importer->projectFile = folder / "Kick.k-studio";
    writeFile (importer->projectFile, "old project");

    {
        // A disk that fills up half-way through the write.
        const kalvor::testsupport::ScopedFileSizeLimit limit (100);
        // The project goes to a temporary name first, so a write that fails partway leaves the old
        // project in place.
        EXPECT_FALSE (importer->saveSoundProject().isEmpty());
    }

    EXPECT_EQ (readFile (importer->projectFile), "old project");
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), {}), 2) << "only the audio folder and the project";
    // A failed save keeps the sound marked as unsaved.
    EXPECT_TRUE (importer->hasUnsavedChanges());
}

TEST (SoundProjectFile, APathTooLongForWindowsIsRefusedBeforeAnythingIsWritten)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);

    // The project is written under a hidden temporary name first, 14 units longer.
    for (const auto& [units, saved] : { std::pair (245u, true), std::pair (246u, false) })
    {
        SCOPED_TRACE (units);
        // The folder is sized so the project path is exactly units long; adding the 14 temporary
        // units gives 259 when accepted (245) and 260 when refused (246).
        importer->projectFile = kalvor::testsupport::makeFolderOfLength (folder.path(), units - 14) / "Kick.k-studio";
        ASSERT_EQ (kalvor::studio::windowspaths::unitsOf (importer->projectFile), units);

        EXPECT_EQ (importer->saveSoundProject().toStdString(),
                   saved ? std::string() : "The sound project path is too long for Windows. Save the sound in a shorter folder location or under a shorter name and try again: " + kalvor::studio::utf8Of (importer->projectFile));
        EXPECT_EQ (std::filesystem::exists (importer->projectFile), saved);
        // A refused save leaves the parent empty, and a successful one leaves only the project
        // file.
        EXPECT_EQ (std::distance (std::filesystem::directory_iterator (importer->projectFile.parent_path()), {}), saved ? 1 : 0);
    }
}

TEST (SoundProjectFile, WithoutASampleRateNothingIsWritten)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);
    // With a zero sample rate toJson throws, so save returns that message and writes nothing.
    importer->sampleRate = 0.0;

    EXPECT_EQ (importer->saveSoundProject(), "sample rate hasn't been set!");
    EXPECT_TRUE (importer->hasUnsavedChanges());
    // The same failure is logged as a warning about comparing project state, and the sound stays
    // unsaved.
    EXPECT_TRUE (logged ("[warn]: can't compare project state: sample rate hasn't been set!"));
    EXPECT_FALSE (std::filesystem::exists (importer->projectFile));

    // With a valid rate but an empty projectFile, the destination check fails instead.
    importer->projectFile.clear();
    importer->sampleRate = 48000.0;
    EXPECT_EQ (importer->saveSoundProject(), "The sound project has no destination filename");
}

TEST (SoundProjectFile, LoadingStopsWhenCancelled)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);
    ASSERT_EQ (importer->saveSoundProject(), juce::String());

    int questions = 0;
    auto loaded = std::make_shared<DrumImporter> (false);
    double progress = 0.0;
    // The cancel callback returns true on its third call. The first call, before the load, and the
    // second, before track one, let one track load before the stop.
    EXPECT_EQ (messageOf ([&]
                          { loaded->loadSoundProject (importer->projectFile, progress, [&]
                                                      { return ++questions == 3; },
                                                      {}); }),
               "Sound loading was cancelled");
    EXPECT_EQ (loaded->tracks->size(), 1u) << "asked before the load and before each track";
}

TEST (SoundProjectFile, ACloneIsAnIndependentCopy)
{
    TestFolder folder;
    const auto importer = twoTrackSound (folder);
    ASSERT_EQ (importer->saveSoundProject(), juce::String());
    // Set after the save, so the match below shows the clone copies exportPath directly.
    importer->exportPath = "/somewhere/Kick";

    const auto copy = importer->clone();
    EXPECT_FALSE (copy->notificationsEnabled);
    EXPECT_EQ (copy->toJson(), importer->toJson());
    EXPECT_FALSE (copy->hasUnsavedChanges());
    EXPECT_EQ (copy->exportPath, importer->exportPath);
    EXPECT_EQ (copy->stats, nullptr);
    EXPECT_TRUE (copy->fatSamples->empty());
    ASSERT_EQ (copy->tracks->size(), 2u);
    EXPECT_EQ (copy->tracks->at (0)->delegate, copy.get());
    // These are pointer comparisons: a shared buffer or project document would tie the copy to the
    // original.
    EXPECT_NE (copy->tracks->at (0)->buffer, importer->tracks->at (0)->buffer);
    EXPECT_NE (copy->projectDocument, importer->projectDocument);

    // Renaming the copy must leave the original's text unchanged.
    copy->name = "Other";
    EXPECT_NE (copy->toJson(), importer->toJson());
}
