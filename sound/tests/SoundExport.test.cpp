/*
 * Tests exporting a drum sound from a DrumImporter, either packed into a .sound-zip archive or
 * written as a folder of layer files plus a preset JSON. Most tests build the same two-track snare
 * with the local helper and run exportToFile through exportSound, which records the exported count
 * and every progress value. They then inspect the archive with entriesOf and entryText. After each
 * export, temporaryExportFolders must find nothing in the system temp directory. So the staging
 * folder has to go on success and on every failure checked here: unequal hit counts, a blocked
 * target, a missing parent and a path too long for Windows.
 */
#include "SoundTestSupport.h"

#include "app/JsonWriting.h"
#include "app/Utf8Text.h"
#include "app/WindowsPathLength.h"
#include "sound/SoundArchive.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace soundtest;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    /** Two long-WAV tracks with hits at 0, -1 and -6 dB: two round-robin groups. The
        tracks were added as "Kick; In#" and "   " (blanks only). */
    std::shared_ptr<DrumImporter> snare (const TestFolder& folder, const std::string& name)
    {
        auto importer = std::make_shared<DrumImporter> (false);
        importer->name = name;
        importer->projectFolder = folder / "project";
        // exportPath holds only the name, so the target resolves against projectFolder; the
        // archive test expects it at project/<name>.sound-zip.
        importer->exportPath = name;
        // Three cuts 4800 samples apart in a 14400-sample recording give each track three hits.
        const std::vector<int> cuts { 0, 4800, 9600 };
        addLongWavTrack (*importer, folder, "project/Kick; In#.wav", hitsAt (cuts, { 0.0f, -1.0f, -6.0f }, 14400), cuts);
        // A file name of blanks only shows up in the preset as track-2-Track, so export falls back
        // to a generic track name.
        addLongWavTrack (*importer, folder, "project/   .wav", hitsAt (cuts, { -3.0f, -4.0f, -9.0f }, 14400), cuts);
        // Renames track 0 and sets its mixer input, so the preset lists track-1-Kick In and
        // kick-in while track 1 keeps an empty mixer input.
        importer->setTrackMetadata (0, "Kick In", "kick-in");
        // Appears as 1.5 in the preset's pregains, where track 0 keeps 0.0.
        importer->tracks->at (1)->pregain = 1.5;
        return importer;
    }

    // Holds the return value of exportToFile and every value passed to its progress callback, in
    // call order.
    struct ExportResult
    {
        int exported = 0;
        std::vector<double> progress;
    };

    ExportResult exportSound (DrumImporter& importer, bool makeArchive)
    {
        ExportResult result;
        // This variable is handed to exportToFile but never read; the tests check only the
        // callback's values.
        double progress = 0.0;
        result.exported = importer.exportToFile (progress, makeArchive, [&] (double p)
                                                 { result.progress.push_back (p); });
        return result;
    }

    std::set<std::string> entriesOf (const std::filesystem::path& archive)
    {
        // Gathers entry names into a set, so comparisons ignore the order of entries in the
        // archive.
        juce::ZipFile zip (kalvor::studio::fileOf (archive));
        std::set<std::string> names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.insert (zip.getEntry (i)->filename.toStdString());

        return names;
    }

    std::string entryText (const std::filesystem::path& archive, const std::string& name)
    {
        juce::ZipFile zip (kalvor::studio::fileOf (archive));
        const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name)));
        // A name not in the archive yields a null stream, which maps to an empty string.
        return stream != nullptr ? stream->readEntireStreamAsString().toStdString() : std::string();
    }

    std::vector<std::filesystem::path> temporaryExportFolders()
    {
        std::vector<std::filesystem::path> found;

        // rfind at position 0 only tests the prefix, so any folder whose UTF-8 name starts with
        // kalvor-sound-export- counts.
        for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::temp_directory_path()))
            if (kalvor::studio::utf8Of (entry.path().filename()).rfind ("kalvor-sound-export-", 0) == 0)
                found.push_back (entry.path());

        return found;
    }

    // The quietest hit comes first in the layer files; a group lists its hits by time.
    // Each track's tail ends where that track's own audio dies away.
    constexpr const char* expectedPreset = R"({
    "name": "Snare 1.5",
    "sounds": [
        {
            "name": "Snare 1.5",
            "transientAttack": 0.0,
            "transientDuration": 0.0,
            "numOfLayers": 2,
            "sampleRate": 48000.0,
            "sampleFadeOutMs": 20,
            "selfDampening": false,
            "crossFading": false,
            "audioFiles": [
                "render\\track-1-Kick In.wav",
                "render\\track-2-Track.wav"
            ],
            "maxLayersDb": [
                0.0,
                -3.0
            ],
            "mixerInputs": [
                "kick-in",
                ""
            ],
            "pregains": [
                0.0,
                1.5
            ],
            "alternativeSamples": [
                {
                    "min": -100.0,
                    "max": -5.99,
                    "fatSamples": [
                        [[0, 3107], [0, 3071]]
                    ]
                },
                {
                    "min": -6.0,
                    "max": 0.01,
                    "fatSamples": [
                        [[6227, 9347], [6191, 9311]],
                        [[3107, 6227], [3071, 6191]]
                    ]
                }
            ]
        }
    ]
})";
} // namespace

TEST (SoundExport, AnArchiveHoldsTheLayerFilesAndThePreset)
{
    TestFolder folder;
    // The name ends in ".5", which the archive name must keep.
    const auto importer = snare (folder, "Snare 1.5");

    // What an export that was killed left in the temporary folder goes with the next one.
    kalvor::testsupport::writeFile (std::filesystem::temp_directory_path() / "kalvor-sound-export-0123456789abcdef0123456789abcdef" / "render" / "x.wav", "cut");

    // The two-second margin covers ZIP's even-second timestamps, which can put an entry's time
    // before the moment the export began.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2.0);
    const auto result = exportSound (*importer, true);
    const auto after = juce::Time::getCurrentTime();

    // Three matches the three archive entries listed below: two layer files and the preset.
    EXPECT_EQ (result.exported, 3);
    const auto archive = folder / "project/Snare 1.5.sound-zip";
    ASSERT_TRUE (std::filesystem::exists (archive)) << "the \".5\" is kept, not taken for an extension";

    // Entries carry the time their files were written (ZIP keeps even seconds).
    juce::ZipFile zip (kalvor::studio::fileOf (archive));
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto time = zip.getEntry (i)->fileTime;
        EXPECT_TRUE (time >= before && time <= after) << zip.getEntry (i)->filename << ": " << time.toISO8601 (true);
    }
    EXPECT_EQ (entriesOf (archive), (std::set<std::string> { "Snare 1.5.preset.json", "render/track-1-Kick In.wav", "render/track-2-Track.wav" }));
    EXPECT_EQ (entryText (archive, "Snare 1.5.preset.json"), expectedPreset);
    // The stale folder written before the export must be gone too, not only the one this export
    // used.
    EXPECT_TRUE (temporaryExportFolders().empty());
    // The layer files end up only inside the archive; the project folder gains nothing else.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder / "project"), {}), 3) << "the two recordings and the archive, nothing else";

    // Packing is shown as indeterminate: -1 once, then 1 when the archive is complete.
    ASSERT_GE (result.progress.size(), 3u);
    // The report starts at 0.0; the values between it and the single -1 are not fixed.
    EXPECT_EQ (result.progress[0], 0.0);
    EXPECT_EQ (std::count (result.progress.begin(), result.progress.end(), -1.0), 1);
    EXPECT_EQ (result.progress[result.progress.size() - 2], -1.0);
    EXPECT_EQ (result.progress.back(), 1.0);
    // Only the log line's prefix is fixed, because the duration after it varies.
    const auto lines = LogHistory::getInstance().snapshot();
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const std::string& line)
                              { return line.rfind ("[info]: processing was ok, took: ", 0) == 0; }));
}

TEST (SoundExport, AFolderExportWritesFlacFilesAndWindowsPathsInThePreset)
{
    TestFolder folder;
    const auto importer = snare (folder, "Snare");
    // flac16bit changes the layer extension to .flac, both in the rendered files and in the
    // preset's paths.
    importer->fileExportType = "flac16bit";
    // transientMode and chokeTime go into the preset right after name, and the custom ranges
    // replace the group bounds the archive test sees computed.
    importer->transientMode = "drum";
    importer->chokeTime = 0.5;
    importer->alternativeSampleDbRanges = { { -100.0f, -20.0f }, { -20.0f, 0.0f } };

    EXPECT_EQ (exportSound (*importer, false).exported, 3);

    const auto target = folder / "project/Snare";
    EXPECT_TRUE (std::filesystem::exists (target / "render/track-1-Kick In.flac"));
    EXPECT_TRUE (std::filesystem::exists (target / "render/track-2-Track.flac"));
    const auto preset = readFile (target / "Snare.preset.json");
    // The C++ literal's four backslashes match one escaped backslash in the JSON text, so the
    // preset path uses a backslash separator.
    EXPECT_NE (preset.find ("\"render\\\\track-1-Kick In.flac\""), std::string::npos) << preset;
    EXPECT_NE (preset.find ("\"name\": \"Snare\",\n            \"transientMode\": \"drum\",\n            \"chokeTime\": 0.5,\n            \"transientAttack\""), std::string::npos) << preset;
    // The second range's max stays 0.0 here, whereas the computed groups in the archive test end
    // at 0.01.
    EXPECT_NE (preset.find ("\"min\": -20.0,\n                    \"max\": 0.0,"), std::string::npos) << "the chart's ranges, one per group";
}

TEST (SoundExport, UnequalActiveHitCountsExportNothing)
{
    TestFolder folder;
    const auto importer = snare (folder, "Snare");
    // Switching off the second hit on track 1 leaves it two active hits against three on track 0.
    importer->tracks->at (1)->setCutActive (4800, false);

    const auto result = exportSound (*importer, true);
    EXPECT_EQ (result.exported, 0);
    // Progress goes straight from 0.0 to 1.0, with no render or packing step reported for the
    // refused export.
    EXPECT_EQ (result.progress, (std::vector<double> { 0.0, 1.0 }));
    EXPECT_FALSE (std::filesystem::exists (folder / "project/Snare.sound-zip"));
    EXPECT_TRUE (temporaryExportFolders().empty());
}

TEST (SoundExport, AnOldArchiveIsReplacedButAFolderWithFilesIsNot)
{
    TestFolder folder;
    const auto importer = snare (folder, "Snare");
    // A plain file already at the archive path is replaced by the new archive.
    writeFile (folder / "project/Snare.sound-zip", "old archive");

    exportSound (*importer, true);
    EXPECT_EQ (entriesOf (folder / "project/Snare.sound-zip").size(), 3u);

    std::filesystem::remove (folder / "project/Snare.sound-zip");
    // A directory with the archive's name holds other content; the export must throw and leave
    // that directory and its file untouched.
    writeFile (folder / "project/Snare.sound-zip/keep.txt", "mine");
    EXPECT_THROW (exportSound (*importer, true), std::filesystem::filesystem_error);
    EXPECT_EQ (readFile (folder / "project/Snare.sound-zip/keep.txt"), "mine");
    EXPECT_TRUE (temporaryExportFolders().empty());
}

TEST (SoundExport, AnArchiveThatCannotBeWrittenFailsTheExport)
{
    TestFolder folder;
    const auto importer = snare (folder, "Snare");
    // An absolute export path whose parent does not exist; the export must neither create that
    // parent nor succeed.
    importer->exportPath = folder / "missing/Snare";

    EXPECT_THROW (exportSound (*importer, true), std::runtime_error);
    EXPECT_FALSE (std::filesystem::exists (folder / "missing"));
    EXPECT_TRUE (temporaryExportFolders().empty());
}

TEST (SoundExport, AnExportWithAPathTooLongForWindowsWritesNothing)
{
    TestFolder folder;
    const auto importer = snare (folder, "Snare");
    const std::string tooLong = "The export path is too long for Windows. Export to a shorter folder location or use shorter names and try again: ";

    // Each case pairs the length of a parent folder with the longest path the export writes below
    // it.
    struct Case
    {
        bool archive;
        std::size_t parentUnits;
        std::filesystem::path longest; ///< below the parent, written under a hidden temporary name (14 units more)
        bool exported;
    };

    // In each pair the parent lengths differ by one unit, giving the longest accepted path and the
    // shortest refused one. For a folder export that path is the preset inside Snare; for an
    // archive it is the archive itself.
    const Case cases[] = {
        { false, 221, "Snare/Snare.preset.json", true },
        { false, 222, "Snare/Snare.preset.json", false },
        { true, 229, "Snare.sound-zip", true },
        { true, 230, "Snare.sound-zip", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.parentUnits) + (c.archive ? " units, archive" : " units, folder"));
        const auto parent = kalvor::testsupport::makeFolderOfLength (folder.path(), c.parentUnits);
        importer->exportPath = parent / "Snare";
        const auto longest = (parent / c.longest).make_preferred();
        // Checks the setup: with the 14 temporary units added, an accepted case comes to 259 units
        // and a refused one to 260.
        ASSERT_EQ (kalvor::studio::windowspaths::unitsOf (longest) + 14, c.exported ? 259u : 260u);

        if (c.exported)
        {
            EXPECT_EQ (exportSound (*importer, c.archive).exported, 3);
            EXPECT_TRUE (std::filesystem::exists (longest));
        }
        else
        {
            // The error names the final path, not the temporary name.
            EXPECT_EQ (kalvor::testsupport::messageOf ([&]
                                                       { exportSound (*importer, c.archive); }),
                       tooLong + kalvor::studio::utf8Of (longest));
            // A refused export creates nothing under the parent.
            EXPECT_EQ (std::distance (std::filesystem::directory_iterator (parent), {}), 0);
        }

        EXPECT_TRUE (temporaryExportFolders().empty());
    }
}

TEST (SoundExport, AnArchiveCutShortLeavesTheOldOne)
{
    TestFolder folder;
    // The fixed seed repeats the same 200000 bytes on every run, and random bytes barely compress,
    // so the archive exceeds the 50000-byte limit.
    std::mt19937 random (3);
    std::string noise (200000, '\0');

    for (auto& byte : noise)
        byte = static_cast<char> (random());

    writeFile (folder / "export/render/noise.wav", noise);
    writeFile (folder / "Old.sound-zip", "old archive");

    {
        // The limit ends with this block, so the reads and the directory count below run without
        // it.
        const kalvor::testsupport::ScopedFileSizeLimit limit (50000);
        EXPECT_THROW (zipFolder (folder / "export", folder / "Old.sound-zip", nullptr), std::runtime_error);
    }

    EXPECT_EQ (readFile (folder / "Old.sound-zip"), "old archive");
    // The two entries are the export folder and the old archive.
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), {}), 2) << "no temporary file is left";
}

TEST (SoundExport, NamesFromAProjectStayInsideTheChosenFolders)
{
    TestFolder folder;
    // Two hits, matching the two active cuts in the project text below.
    kalvor::testsupport::writeRecording (folder / "project/kick.wav", hitsAt ({ 0, 4800 }, { 0.0f, -6.0f }, 9600));

    // The names climb out with .., are absolute, are just .., or hold a backslash, yet each must
    // export beside the project file.
    for (const std::string name : { "../../escaped", "/tmp/escaped", "..", "a\\b" })
    {
        rapidjson::Document project;
        project.Parse (R"({"transientAttack": 0.0, "transientDuration": 0.0, "separationDb": 2.0, "silenceDb": -85.0,
                           "sampleFadeOutMs": 20, "audioFiles": ["kick.wav"], "cuts": [{"cut": 0, "active": true}, {"cut": 4800, "active": true}]})");
        // The name is added after parsing, so each case's characters go in as a JSON string value
        // without escaping by hand.
        project.AddMember ("name", rapidjson::Value (name, project.GetAllocator()), project.GetAllocator());
        writeFile (folder / "project/sound.k-studio", toJsonString (project));

        const auto importer = loadProject (folder / "project/sound.k-studio");
        // For every name the export target's parent must be the project folder.
        EXPECT_EQ (importer->exportTargetPath().parent_path(), folder / "project") << name;

        exportSound (*importer, true);
        // The archive path is rebuilt from exportPath as loadProject set it, not from the name in
        // the file.
        const auto archive = folder / "project" / (kalvor::studio::utf8Of (importer->exportPath) + ".sound-zip");
        EXPECT_TRUE (std::filesystem::exists (archive)) << name;

        const auto entries = entriesOf (archive);
        EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const std::string& entry)
                                  { return entry.find ('/') == std::string::npos && entry.ends_with (".preset.json"); }),
                   1)
            << name << ": the preset lies at the top of the archive";
        // Removing each archive keeps the test folder's top level to the project folder alone.
        std::filesystem::remove (archive);
    }

    // The absolute name must not produce a file at that absolute location.
    EXPECT_FALSE (std::filesystem::exists ("/tmp/escaped.sound-zip"));
    EXPECT_EQ (std::distance (std::filesystem::directory_iterator (folder.path()), {}), 1) << "nothing beside the project folder";
}
