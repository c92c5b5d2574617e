// Hostile kits that every system can craft: private files named outside the kit or
// reached through a folder link, picture bombs, and sizes that claim gigabytes.

#include "HostileKitJourney.h"

#include "testsupport/AudioFixtures.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/PictureFixtures.h"

using hostilekits::HostileKitJourney;
using namespace hostilekits;
using kalvor::testsupport::pictureDeclaringSize;
using kalvor::testsupport::PictureFormat;

namespace
{
    void pictureBomb (Home& home, PictureFormat format)
    {
        const auto file = std::string ("images/custom/bomb.") + kalvor::testsupport::formatName (format);
        kalvor::testsupport::writePicture (home.kitFolder / file, pictureDeclaringSize (format, 65500, 65500));
        home.kitPicture = file;
        home.hatPicture = file;
    }
} // namespace

TEST_F (HostileKitJourney, NoKitShipsPrivateFilesOrHangsCrashesOrExhaustsTheStudio)
{
    runJourneys ({
        { "a kit picture that climbs out to a private key",
          [] (Home& home)
          { home.kitPicture = "../../.ssh/id_rsa"; },
          pictureLeftOutOfTheShare },
        { "a kit picture at the absolute path of a private file",
          [] (Home& home)
          { home.kitPicture = kalvor::studio::utf8Of (home.root / "private/passwd"); },
          pictureLeftOutOfTheShare },
        { "a sound project reached through a folder link in the kit to private files",
          [] (Home& home)
          {
              writeFile (home.root / "private/settings.json", "{\"audioFiles\": [], \"note\": \"" + privateBytes + "\"}");
              kalvor::testsupport::makeFolderLink (home.root / "private", home.kitFolder / "sounds/linked");
              home.hatSound = "sounds/linked/settings.json";
          },
          refused },
        { "PNG pictures declaring 65500 x 65500 pixels", [] (Home& home)
          { pictureBomb (home, PictureFormat::png); },
          pictureLeftOutOfTheShare },
        { "JPEG pictures declaring 65500 x 65500 pixels", [] (Home& home)
          { pictureBomb (home, PictureFormat::jpeg); },
          pictureLeftOutOfTheShare },
        { "GIF pictures declaring 65500 x 65500 pixels", [] (Home& home)
          { pictureBomb (home, PictureFormat::gif); },
          pictureLeftOutOfTheShare },
        { "a sound project of 4 GB",
          [] (Home& home)
          {
              writeFile (home.kitFolder / "sounds/Huge.k-studio", "");
              std::filesystem::resize_file (home.kitFolder / "sounds/Huge.k-studio", std::uintmax_t (4) << 30);
              home.hatSound = "sounds/Huge.k-studio";
          },
          refused },
        { "an audio file whose header claims two billion samples",
          [] (Home& home)
          {
              kalvor::testsupport::TestRecording recording;
              recording.sampleRate = 44100.0;
              recording.length = 2205;
              recording.hits = { { 0, 400, -6.0f } };
              kalvor::testsupport::writeRecording (home.kitFolder / "sounds/Hat.flac", recording, kalvor::testsupport::TestAudioFormat::flac16);
              kalvor::testsupport::claimFlacLength (home.kitFolder / "sounds/Hat.flac", 2000000000);
              renameHatAudio (home, "Hat.flac");
          },
          audioRefusedWhereItIsDecoded },
    });
}
