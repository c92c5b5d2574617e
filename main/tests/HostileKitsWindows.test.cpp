// Hostile kits that only Windows takes so: sound projects, pictures and audio files on a
// network share, in the current folder of a drive, or a device. Merely opening one would
// offer the share's host the user's login; each workflow refuses them before any file
// call, as it refuses a file it cannot use. Under Wine the share and the drive really hold
// the files, with private bytes in them: a workflow that opened them would ship those.

#include "HostileKitJourney.h"

#include "testsupport/ForeignPlaces.h"
#include "testsupport/OpenSwaps.h"

using hostilekits::HostileKitJourney;
using namespace hostilekits;

namespace
{
    constexpr Outcomes refusedBeforeStarting { "Cannot export kit", "Cannot send kit", "Cannot share kit" };
    constexpr Outcomes pictureLeftOutButNotShared { "Kit exported", "Kit sent to kalvor", "Cannot share kit" };

    /** The first of the stored paths that begins so. */
    std::string formOf (const std::vector<std::string>& storedPaths, const std::string& beginning)
    {
        const auto found = std::find_if (storedPaths.begin(), storedPaths.end(), [&] (const std::string& path)
                                         { return path.starts_with (beginning); });
        EXPECT_NE (found, storedPaths.end()) << beginning;
        return found == storedPaths.end() ? std::string() : *found;
    }

    std::string bytesOf (const std::function<void (const std::filesystem::path&)>& write)
    {
        kalvor::testsupport::TestFolder folder;
        write (folder / "file");
        return readFile (folder / "file");
    }
} // namespace

TEST_F (HostileKitJourney, NoKitReachesANetworkShareADrivesCurrentFolderOrADevice)
{
    kalvor::testsupport::ForeignPlaces foreign;
    foreign.writeFile ("Hat.k-studio", "{\"name\": \"Remote\", \"audioFiles\": [], \"note\": \"" + privateBytes + "\"}");
    foreign.writeFile ("cover.png", bytesOf ([] (const std::filesystem::path& file)
                                             { kalvor::testsupport::writeTestPng (file); })
                                        + privateBytes);
    foreign.writeFile ("hit.wav", bytesOf ([] (const std::filesystem::path& file)
                                           { kalvor::testsupport::writeTestWav (file); })
                                      + privateBytes);

    const auto sounds = foreign.storedPathsOf ("Hat.k-studio");
    const auto pictures = foreign.storedPathsOf ("cover.png");
    const auto audio = foreign.storedPathsOf ("hit.wav");

    runJourneys ({
        { "a sound project on a network share", [&] (Home& home)
          { home.hatSound = formOf (sounds, "\\\\"); },
          refusedBeforeStarting },
        { "a sound project in the current folder of drive C:", [&] (Home& home)
          { home.hatSound = formOf (sounds, "C:"); },
          refusedBeforeStarting },
        { "a sound project that is a device", [&] (Home& home)
          { home.hatSound = formOf (sounds, "sounds/nul"); },
          refusedBeforeStarting },
        { "a kit picture on a network share", [&] (Home& home)
          { home.kitPicture = formOf (pictures, "//"); },
          refusedBeforeStarting },
        { "an instrument picture on a network share", [&] (Home& home)
          { home.hatPicture = formOf (pictures, "\\\\?\\UNC"); },
          pictureLeftOutButNotShared },
        { "an audio file on a network share", [&] (Home& home)
          { renameHatAudio (home, formOf (audio, "\\??\\UNC")); },
          refused },
    });
}

// Debian's mingw C++ library reads "//127.0.0.1/share/x.png" as "/127.0.0.1/share/x.png",
// which a kit folder takes in as a path on its own drive: so each path is judged, and
// named, as the kit stores it.
TEST_F (HostileKitJourney, EachWorkflowRefusesANetworkOrDevicePathAsStoredBeforeAnyFileCall)
{
    // What the kit view took the stored path for.
    const auto kitPicture = [] (KitComponent& view)
    { return view.getKitPicturePath(); };
    const auto hatSound = [] (KitComponent& view)
    { return view.getPads()[2]->getSoundFile(); };

    const struct
    {
        const char* name;
        std::string Home::*reference;
        std::string stored;
        const char* fileName;
        std::function<std::filesystem::path (KitComponent&)> takenFor;
    } kits[] = {
        { "a kit picture on a network share", &Home::kitPicture, "\\\\127.0.0.1\\share\\x.png", "x.png", kitPicture },
        { "a sound project that is a disk", &Home::hatSound, "\\\\.\\PhysicalDrive0", "PhysicalDrive0", hatSound },
        { "a sound project on a network share in the long form", &Home::hatSound, "\\\\?\\UNC\\127.0.0.1\\s\\x.k-studio", "x.k-studio", hatSound },
    };

    for (std::size_t i = 0; i < std::size (kits); ++i)
    {
        const auto& kit = kits[i];
        SCOPED_TRACE (kit.name);

        Home home (folder / ("home " + std::to_string (i)));
        home.*kit.reference = kit.stored;
        home.writeKit();
        FakeModule module;
        const auto refusal = "can't open network or device path: " + kit.stored;

        kalvor::testsupport::ScopedOpenLog opens;

        open (home);
        EXPECT_EQ (kalvor::studio::utf8Of (kit.takenFor (mainScreen->getKitView())), "");
        EXPECT_EQ (exportArchive (home), "Cannot export kit");
        EXPECT_EQ (lastMessage, refusal);
        EXPECT_EQ (send (module), "Cannot send kit");
        EXPECT_EQ (lastMessage, refusal);
        EXPECT_EQ (share (home), "Cannot share kit");
        EXPECT_EQ (lastMessage, refusal);

        for (const auto& opened : opens.paths())
            EXPECT_NE (kalvor::studio::utf8Of (opened.filename()), kit.fileName) << kalvor::studio::utf8Of (opened);
        EXPECT_TRUE (module.requests().empty());
    }
}
