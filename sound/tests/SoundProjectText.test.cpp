/*
 * Tests the exact JSON text that DrumImporter::toJson produces: the defaults of a new sound and
 * the layout of tracks, pregains, ranges and cuts. Members already in projectDocument that toJson
 * does not write must keep their place ahead of the ones it does write.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::TestFolder;

TEST (SoundProjectText, ANewSound)
{
    const auto importer = std::make_shared<DrumImporter> (false);

    // A new sound has no tracks, so trackNames and alternativeSampleDbRanges are absent and
    // grouping defaults to rms.
    EXPECT_EQ (importer->toJson(),
               "{\n"
               "    \"name\": \"\",\n"
               "    \"audioFiles\": [],\n"
               "    \"mixerInputs\": [],\n"
               "    \"pregains\": [],\n"
               "    \"chokeTime\": 0.0,\n"
               "    \"selfDampening\": false,\n"
               "    \"crossFading\": false,\n"
               "    \"transientAttack\": 0.0,\n"
               "    \"transientDuration\": 0.0,\n"
               "    \"silenceDb\": -85.0,\n"
               "    \"maxChopLength\": 0.0,\n"
               "    \"sampleFadeOutMs\": 20,\n"
               "    \"separationDb\": 2.0,\n"
               "    \"maxRoundRobins\": 0,\n"
               "    \"roundRobinGrouping\": \"rms\",\n"
               "    \"rmsWindowMs\": 50,\n"
               "    \"cuts\": []\n"
               "}");
}

TEST (SoundProjectText, TracksCutsAndRangesWithTheirLayouts)
{
    TestFolder folder;
    auto importer = std::make_shared<DrumImporter> (false);
    importer->projectFolder = folder.path();
    importer->name = "Kick";
    importer->roundRobinGrouping = 0;
    addLongWavTrack (*importer, folder, "audio/kick in.wav", hitsAt ({ 0, 10000 }, { 0.0f, -1.0f }, 20000), { 0, 10000 });
    // shiftChop with false lowers rrShift to -1, which is written in that cut's compact object.
    importer->tracks->at (0)->shiftChop (10000, false, false);
    importer->tracks->at (0)->pregain = -1.5;
    importer->alternativeSampleDbRanges = { { -100.0f, -0.5f }, { -0.5f, 0.0f } };

    const auto text = importer->toJson();

    EXPECT_NE (text.find ("    \"audioFiles\": [\n        \"audio/kick in.wav\"\n    ],\n"), std::string::npos) << text;
    // With no name set, the track name comes from the file name without its extension.
    EXPECT_NE (text.find ("    \"trackNames\": [\n        \"kick in\"\n    ],\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("    \"pregains\": [\n        -1.5\n    ],\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("    \"roundRobinGrouping\": \"peak\",\n"), std::string::npos) << text;
    // Ranges and cuts are written one compact object per line, unlike the indented top level.
    EXPECT_NE (text.find ("    \"alternativeSampleDbRanges\": [\n        {\"min\":-100.0,\"max\":-0.5},\n        {\"min\":-0.5,\"max\":0.0}\n    ],\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("    \"cuts\": [\n        {\"cut\":0,\"active\":true,\"rrShift\":0},\n        {\"cut\":10000,\"active\":true,\"rrShift\":-1}\n    ]\n}"), std::string::npos) << text;

    importer->sampleRate = 0.0;
    // The rethrow lets the message be checked inside the catch while EXPECT_THROW still asserts
    // the type.
    EXPECT_THROW (
        {
            try
            {
                importer->toJson();
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "sample rate hasn't been set!");
                throw;
            }
        },
        std::runtime_error);
}

TEST (SoundProjectText, MembersItDoesNotWriteKeepTheirPlace)
{
    auto importer = std::make_shared<DrumImporter> (false);
    // Parse fills the importer's existing document, as loading a project would, with members
    // toJson does not write.
    importer->projectDocument->Parse (R"({"printReport": true, "name": "old", "trackNames": ["x"], "fileExportType": "flac16bit"})");

    const auto text = importer->toJson();
    // name is overwritten with the new sound's empty name but stays after printReport and
    // fileExportType.
    EXPECT_EQ (text.rfind ("{\n    \"printReport\": true,\n    \"fileExportType\": \"flac16bit\",\n    \"name\": \"\",\n", 0), 0u) << text;
    EXPECT_EQ (text.find ("trackNames"), std::string::npos) << "a sound without tracks has no track names";
}
