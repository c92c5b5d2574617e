// Files nested far too deeply, each read through the path the studio reads it with: it
// fails with that reader's own message for a broken file, and stays as it was. Each of
// these once overflowed the stack of the parser that read it.

#include "app/CleanMix.h"
#include "app/Utf8Text.h"
#include "kit/InstrumentIdentities.h"
#include "kit/KitDrafts.h"
#include "kit/KitFileUtilities.h"
#include "kit/KitFolderSave.h"
#include "kit/LegacyKitConversion.h"
#include "kit/ProjectShare.h"
#include "sound/DrumImporter.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kalvor::studio;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (DeepFiles, FailLikeAnyBrokenFileThroughEveryReaderAndStayAsTheyWere)
{
    const std::string deep (200000, '[');
    TestFolder root;

    const auto kitFile = root / "Rock" / "Rock.k-studio-kit";
    const auto project = root / "Snare" / "Snare.k-studio";
    const auto cleanMix = root / "settings" / "clean.mix.json";
    writeFile (kitFile, deep);

    // Valid JSON, and a valid kit, whose extra member only a recursive writer meets.
    const auto deepButValid = R"({"instruments": [], "extra": )" + deep + std::string (deep.size(), ']') + "}";
    const auto validKitFile = root / "Jazz" / "Jazz.k-studio-kit";
    writeFile (validKitFile, deepButValid);
    writeFile (project, deep);
    writeFile (cleanMix, deep);

    struct Case
    {
        const char* reader;
        std::function<void()> read;
        std::string message;
    };

    const std::vector<Case> cases {
        { "kit folder code", [&]
          { readJsonFile (kitFile); },
          "Invalid JSON in Rock.k-studio-kit" },
        { "kit save", [&]
          { saveKitToFolder (kitFile, root / "Saved", "Saved", {}); },
          "Invalid JSON in Rock.k-studio-kit" },
        { "kit save of a valid kit", [&]
          { saveKitToFolder (validKitFile, root / "Saved", "Saved", {}); },
          "Invalid JSON in Jazz.k-studio-kit" },
        { "share", [&]
          { ProjectShare::create (kitFile, root / "Shared", {}); },
          "cannot parse kit file " + kalvor::studio::genericUtf8Of (kitFile) + ": the text is nested deeper than 128 levels" },
        { "legacy conversion", [&]
          { kitdocument::migrateKitFile (kalvor::studio::fileOf (kitFile), juce::String (deep)); },
          "The kit file contains invalid JSON." },
        { "sound project", [&]
          {
              double progress = 0;
              std::make_shared<DrumImporter> (false)->loadSoundProject (project, progress, {}, {});
          },
          "error while parsing json file: " + kalvor::studio::utf8Of (project) },
        { "clean mix, repaired from its template", [&]
          { cleanmix::loadOrRepair (cleanMix); },
          kalvor::testsupport::noException },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messageOf (c.read), c.message) << c.reader;

    EXPECT_EQ (readFile (kitFile), deep);
    EXPECT_EQ (readFile (validKitFile), deepButValid);
    EXPECT_EQ (readFile (project), deep);
    EXPECT_FALSE (std::filesystem::exists (root / "Saved"));
    EXPECT_FALSE (std::filesystem::exists (root / "Shared"));

    // The clean mix keeps the broken text as a backup, byte for byte.
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator (cleanMix.parent_path()))
        if (kalvor::studio::utf8Of (entry.path().filename()).starts_with ("clean.mix.invalid-"))
            backups.push_back (readFile (entry.path()));
    EXPECT_EQ (backups, std::vector<std::string> { deep });
}

TEST (DeepFiles, ADeepDraftMarkerOrSoundProjectOnlyMeansNoDraftAndNoName)
{
    const std::string deep (200000, '[');
    TestFolder root;

    const auto draft = createDraftKit (root.path());
    const auto marker = draft.kitFile.parent_path() / draftMarkerFileName;
    writeFile (marker, deep);

    EXPECT_FALSE (hasValidDraftMarker (draft.kitFile));
    EXPECT_TRUE (findDraftKits (root.path()).empty());
    EXPECT_EQ (readFile (marker), deep) << "a draft with a damaged marker is the user's, never removed";

    // A kit's instrument is named after its sound project; an unreadable one gives its file name.
    writeFile (root / "Snare Top.k-studio", deep);
    rapidjson::Document kit;
    kit.Parse (R"({"instruments": [{"articulations": [{"soundPath": "Snare Top.k-studio", "mapping": ""}]}]})");
    kitdocument::assignInstrumentNames (kit, kalvor::studio::fileOf (root / "Rock.k-studio-kit"));
    EXPECT_STREQ (kit["instruments"][0]["name"].GetString(), "Snare Top");
}
