// Kits and sound projects from someone else that name a file on a network share, in the
// current folder of a drive, or a device, read through every reader of stored paths on
// Windows: each refuses such a path, named as stored, with the one sentence for it, or
// passes it over as it passes over a missing file, before any file call. (Merely opening
// "\\host\share\x" makes Windows contact the host and offer it the user's login.) Under
// Wine the share and the drive really hold the files, so a reader that opened them would
// read them.

#include "app/JsonParsing.h"
#include "app/StoredPaths.h"
#include "app/Utf8Text.h"
#include "kit/InstrumentIdentities.h"
#include "kit/KitExport.h"
#include "kit/KitFileUtilities.h"
#include "kit/KitFolderSave.h"
#include "kit/ProjectShare.h"
#include "kit/tests/KitTestHelpers.h"
#include "sound/DrumImporter.h"
#include "testsupport/ForeignPlaces.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::filesUnder;
using kalvor::testsupport::ForeignPlaces;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::messageOf;

namespace
{
    /** The stored text inside a JSON string. */
    std::string inJson (const std::string& text)
    {
        std::string escaped;
        for (const auto c : text)
            escaped += c == '\\' ? std::string ("\\\\") : std::string (1, c);
        return "\"" + escaped + "\"";
    }

    /** A kit of one instrument whose one articulation plays the sound stored as `stored`. */
    rapidjson::Document kitWithSoundAt (const std::string& stored, const char* mapping)
    {
        auto kit = kittest::kit ("{'instruments': [{'articulations': [{'soundPath': 'x', 'mapping': ''}]}]}");
        auto& articulation = kit["instruments"][0u]["articulations"][0u];
        articulation["mapping"].SetString (rapidjson::StringRef (mapping), kit.GetAllocator());
        articulation["soundPath"].SetString (stored.c_str(), static_cast<rapidjson::SizeType> (stored.size()), kit.GetAllocator());
        return kit;
    }

    std::string bytesOf (const std::function<void (const std::filesystem::path&)>& write)
    {
        TestFolder folder;
        write (folder / "file");
        return readFile (folder / "file");
    }

    /** A share and a drive holding a sound project named "Remote", a picture and an audio
        file, each of which a reader would take if it opened it. */
    struct Foreign
    {
        Foreign()
        {
            places.writeFile ("Hat.k-studio", kalvor::testsupport::soundProjectText ("Remote", "[]"));
            places.writeFile ("cover.png", bytesOf ([] (const std::filesystem::path& file)
                                                    { kalvor::testsupport::writeTestPng (file); }));
            places.writeFile ("hit.wav", bytesOf ([] (const std::filesystem::path& file)
                                                  { kalvor::testsupport::writeTestWav (file); }));
        }

        ForeignPlaces places;
    };

    std::string slashed (std::string text)
    {
        std::replace (text.begin(), text.end(), '\\', '/');
        return text;
    }

    /** What the user reads for the stored path: the text as the file holds it. */
    std::string refusalOf (const std::string& stored)
    {
        return "can't open network or device path: " + stored;
    }
} // namespace

TEST (ForeignPaths, AShareRefusesThemAsStored)
{
    Foreign foreign;

    const std::pair<const char*, std::function<void (const std::filesystem::path&, const std::string&)>> places[] = {
        { "Hat.k-studio", [] (const std::filesystem::path& kitFile, const std::string& stored)
          { writeFile (kitFile, "{\"instruments\": [{\"articulations\": [{\"soundPath\": " + inJson (stored) + "}]}]}"); } },
        { "cover.png", [] (const std::filesystem::path& kitFile, const std::string& stored)
          { writeFile (kitFile, "{\"picture\": " + inJson (stored) + ", \"instruments\": [{\"imagePath\": " + inJson (stored) + ", \"articulations\": []}]}"); } },
        { "hit.wav", [] (const std::filesystem::path& kitFile, const std::string& stored)
          {
              writeFile (kitFile.parent_path() / "Snare.k-studio", kalvor::testsupport::soundProjectText ("Snare", "[" + inJson (stored) + "]"));
              writeFile (kitFile, "{\"instruments\": [{\"articulations\": [{\"soundPath\": \"Snare.k-studio\"}]}]}");
          } },
    };

    for (const auto& [name, writeKit] : places)
    {
        for (const auto& stored : foreign.places.storedPathsOf (name))
        {
            SCOPED_TRACE (stored);
            TestFolder root;
            const auto kitFile = root / "Kit/Kit.k-studio-kit";
            writeKit (kitFile, stored);

            EXPECT_EQ (messageOf ([&]
                                  { ProjectShare::create (kitFile, root / "Share", {}); }),
                       refusalOf (stored));
            EXPECT_FALSE (std::filesystem::exists (root / "Share"));
        }
    }
}

TEST (ForeignPaths, AKitSavePassesThemOverAndKeepsThemAsWritten)
{
    Foreign foreign;
    const auto sounds = foreign.places.storedPathsOf ("Hat.k-studio");
    const auto pictures = foreign.places.storedPathsOf ("cover.png");

    for (std::size_t i = 0; i < sounds.size(); ++i)
    {
        SCOPED_TRACE (sounds[i]);
        TestFolder root;
        const auto kitFile = root / "Drums/Drums.k-studio-kit";
        writeFile (kitFile, "{\"picture\": " + inJson (pictures[i]) + ", \"instruments\": [{\"articulations\": [{\"soundPath\": " + inJson (sounds[i]) + ", \"mapping\": \"\"}]}]}");

        const auto saved = kalvor::studio::saveKitToFolder (kitFile, root / "Rock", "Rock", {});

        EXPECT_EQ (filesUnder (root / "Rock"), std::vector<std::string> { "Rock.k-studio-kit" });
        const auto kit = kalvor::studio::readJsonFile (saved);
        EXPECT_EQ (kalvor::studio::jsonStringOf (kit["picture"]), pictures[i]);
        EXPECT_EQ (kalvor::studio::jsonStringOf (kit["instruments"][0u]["articulations"][0u]["soundPath"]), sounds[i]);
    }
}

TEST (ForeignPaths, AnExportRefusesThemAsStored)
{
    Foreign foreign;
    const auto kitFile = kalvor::testsupport::fileSystemRoot() / "kits/Drums/Drums.k-studio-kit";

    for (const auto& stored : foreign.places.storedPathsOf ("Hat.k-studio"))
    {
        SCOPED_TRACE (stored);
        auto kit = kitWithSoundAt (stored, "hihat");
        kit["instruments"][0u].AddMember ("name", "Hat", kit.GetAllocator());

        EXPECT_EQ (messageOf ([&]
                              { kalvor::studio::collectKitInstrumentExports (kit, kitFile); }),
                   refusalOf (stored));
    }
}

TEST (ForeignPaths, AnInstrumentIsNamedAfterTheFileNotAfterAProjectItCannotOpen)
{
    Foreign foreign;
    TestFolder root;

    for (const auto& stored : foreign.places.storedPathsOf ("Hat.k-studio"))
    {
        SCOPED_TRACE (stored);
        auto kit = kitWithSoundAt (stored, "");

        kitdocument::assignInstrumentNames (kit, kalvor::studio::fileOf (root / "Drums.k-studio-kit"));

        const auto file = slashed (stored).substr (slashed (stored).rfind ('/') + 1);
        EXPECT_EQ (kalvor::studio::jsonStringOf (kit["instruments"][0u]["name"]), file.substr (0, file.rfind ('.')));
    }
}

TEST (ForeignPaths, NoneNamesTheSoundProjectThatItsTextWouldBeReadAs)
{
    // Debian's mingw C++ library reads "//host/share/x" as "/host/share/x", which the kit
    // folder then takes in as a path on its own drive: a pad's sound there is not this one.
    Foreign foreign;
    const auto kitFile = kalvor::testsupport::fileSystemRoot() / "kits/Drums/Drums.k-studio-kit";

    for (const auto& stored : foreign.places.storedPathsOf ("Hat.k-studio"))
    {
        SCOPED_TRACE (stored);
        auto kit = kitWithSoundAt (stored, "");
        auto& articulations = kit["instruments"][0u]["articulations"];

        const auto readAs = kitFile.parent_path() / kitdocument::pathFromStoredText (stored);
        EXPECT_FALSE (kitdocument::anyArticulationUsesSound (articulations.Begin(), articulations.End(), kitFile, readAs));
    }
}

TEST (ForeignPaths, ASoundProjectRefusesThemAsStoredInEitherLayout)
{
    Foreign foreign;
    TestFolder root;
    const auto project = root / "Snare.k-studio";
    kalvor::testsupport::writeTestWav (root / "Snare.wav");

    {
        DrumImporter importer (false);
        importer.name = "Snare";
        importer.projectFolder = root.path();
        importer.projectFile = project;
        importer.addTrack ({ juce::URL (kalvor::studio::fileOf (root / "Snare.wav")) }, DrumImporter::TrackImportMode::longWav, {});
        ASSERT_TRUE (importer.saveSoundProject().isEmpty());
    }

    const auto saved = readFile (project);
    const auto entry = saved.find ("\"Snare.wav\"");
    ASSERT_NE (entry, std::string::npos);

    for (const auto& stored : foreign.places.storedPathsOf ("hit.wav"))
    {
        SCOPED_TRACE (stored);

        for (const auto& audioFiles : { inJson (stored), "[" + inJson (stored) + "]" })
        {
            auto text = saved;
            text.replace (entry, std::string ("\"Snare.wav\"").size(), audioFiles);
            writeFile (project, text);

            double progress = 0.0;
            EXPECT_EQ (messageOf ([&]
                                  { std::make_shared<DrumImporter> (false)->loadSoundProject (project, progress, {}, {}); }),
                       refusalOf (stored));
        }
    }
}
