// Hostile kits that only Linux crafts: named pipes and device files where a file is
// expected, and a link to a private file (which Wine shows as the file itself).

#include "HostileKitJourney.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using hostilekits::HostileKitJourney;
using namespace hostilekits;

namespace
{
    /** A FIFO at the path, which no test opens. Once the journeys are over, a reader that
        the studio left waiting in its open is let go on, so that a fault ends in a failed
        test rather than a test program that never ends. */
    void makeFifo (Home& home, const std::filesystem::path& path)
    {
        std::filesystem::create_directories (path.parent_path());
        ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);

        home.cleanUps.push_back ([path]
                                 {
                                     if (const int writer = ::open (path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                                         ::close (writer); });
    }
} // namespace

TEST_F (HostileKitJourney, NoKitHangsOnAFifoOrADeviceOrShipsAFileALinkLeadsTo)
{
    runJourneys ({
        { "an instrument picture that is a link in the kit to a private key",
          [] (Home& home)
          {
              std::filesystem::create_directories (home.kitFolder / "images/custom");
              std::filesystem::create_symlink (home.root / ".ssh/id_rsa", home.kitFolder / "images/custom/hat.png");
              home.hatPicture = "images/custom/hat.png";
          },
          delivered },
        { "pictures that are a FIFO",
          [] (Home& home)
          {
              makeFifo (home, home.kitFolder / "images/custom/fifo.png");
              home.kitPicture = home.hatPicture = "images/custom/fifo.png";
          },
          refused },
        { "a sound project that is a FIFO",
          [] (Home& home)
          {
              makeFifo (home, home.kitFolder / "sounds/Fifo.k-studio");
              home.hatSound = "sounds/Fifo.k-studio";
          },
          refused },
        { "an audio file that is a FIFO",
          [] (Home& home)
          {
              makeFifo (home, home.kitFolder / "sounds/fifo.wav");
              renameHatAudio (home, "fifo.wav");
          },
          refused },
        { "a sound project that is /dev/zero",
          [] (Home& home)
          { home.hatSound = "/dev/zero"; },
          refused },
    });
}
