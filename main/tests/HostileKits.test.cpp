// Kits from someone else, crafted to read the user's private files, to hang the studio on
// a FIFO or a device, or to exhaust it with a file or a header that claims gigabytes,
// opened, exported, shared and sent to the fake module through the main screen's File
// menu, its file choosers and its message boxes. Each kit lies in a fresh home folder.

#include "ExportTestKits.h"
#include "JourneyDialogs.h"
#include "MainScreenFixture.h"

#include "app/TextCase.h"
#include "app/Utf8Paths.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/FakeModule.h"
#include "testsupport/PictureFixtures.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using kalvor::testsupport::deliverPostedMessages;
using kalvor::testsupport::FakeModule;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pictureDeclaringSize;
using kalvor::testsupport::PictureFormat;
using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::readFile;
using kalvor::testsupport::writeFile;
using namespace maintest;

namespace
{
    constexpr int shareKit = 1005, exportKit = 1006, sendKit = 1007;

    /** Bytes that only the user's private files hold. */
    const std::string privateBytes = "kalvor-test-private-7c1e0d52";

    /** A home folder with private files and the kit "Drums" of three sounds in
        kits/Drums; a crafted case changes what the kit names before the kit is written. */
    struct Home
    {
        explicit Home (const std::filesystem::path& folder) : root (folder)
        {
            writeFile (root / ".ssh/id_rsa", "-----BEGIN PRIVATE KEY-----\n" + privateBytes + "\n");
            writeFile (root / "private/passwd", "root:" + privateBytes + "\n");

            for (const auto* sound : { "Kick", "Snare", "Hat" })
                writeSoundProject (kitFolder / "sounds" / (std::string (sound) + ".k-studio"), sound);

            kalvor::testsupport::writeTestPng (kitFolder / "images/custom/kit.png");
            std::filesystem::create_directories (root / "out");
        }

        /** Writes the kit file as the case left its references. */
        void writeKit() const
        {
            const std::tuple<std::string, std::string, std::string> pads[] { { "Kick", "", "sounds/Kick.k-studio" },
                                                                             { "Snare", "", "sounds/Snare.k-studio" },
                                                                             { "Hat", hatPicture, hatSound } };
            std::string instruments;

            for (std::size_t i = 0; i < std::size (pads); ++i)
            {
                const auto& [name, imagePath, soundPath] = pads[i];
                instruments += std::string (i == 0 ? "" : ",") + "{'name': '" + name + "', 'studioId': '00000000-0000-4000-8000-00000000000" + std::to_string (i + 1)
                               + "', 'image': '" + (imagePath.empty() ? "none" : "custom") + "', 'imagePath': '" + imagePath + "', 'articulations': [{'soundPath': '" + soundPath + "', 'mapping': '" + name + "'}]}";
            }

            auto text = "{'name': 'Drums', 'picture': '" + kitPicture + "', 'instruments': [" + instruments + "]}";
            std::replace (text.begin(), text.end(), '\'', '"');
            writeFile (kitFile, text);
        }

        /** A FIFO at the path, which no test opens; released again at the end. */
        void makeFifo (const std::filesystem::path& path)
        {
            std::filesystem::create_directories (path.parent_path());
            ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
            fifos.push_back (path);
        }

        /** Lets a reader that the studio left waiting in a FIFO's open go on, so that a
            fault ends in a failed test rather than a test program that never ends. */
        void releaseFifos() const
        {
            for (const auto& fifo : fifos)
                if (const int writer = ::open (fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close (writer);
        }

        std::filesystem::path root;
        std::filesystem::path kitFolder = root / "kits/Drums";
        std::filesystem::path kitFile = kitFolder / "Drums.k-studio-kit";
        std::string kitPicture = "images/custom/kit.png";
        std::string hatPicture;
        std::string hatSound = "sounds/Hat.k-studio";
        std::vector<std::filesystem::path> fifos;
    };

    /** The Hat sound's audio file renamed in its sound project. */
    void renameHatAudio (const Home& home, const std::string& audioFile)
    {
        const auto project = home.kitFolder / "sounds/Hat.k-studio";
        auto text = readFile (project);
        text.replace (text.find ("Hat.wav"), 7, audioFile);
        writeFile (project, text);
    }

    void pictureBomb (Home& home, PictureFormat format)
    {
        const auto file = std::string ("images/custom/bomb.") + kalvor::testsupport::formatName (format);
        kalvor::testsupport::writePicture (home.kitFolder / file, pictureDeclaringSize (format, 65500, 65500));
        home.kitPicture = file;
        home.hatPicture = file;
    }

    /** What a workflow ended with: the title of its result box. */
    struct Outcomes
    {
        const char* exported;
        const char* sent;
        const char* shared;
    };

    constexpr Outcomes delivered { "Kit exported", "Kit sent to kalvor", "Kit ready to share" };
    constexpr Outcomes refused { "Kit export failed", "Kit transfer failed", "Cannot share kit" };
    constexpr Outcomes pictureLeftOutOfTheShare { "Kit export failed", "Kit transfer failed", "Kit ready to share" };

    struct HostileKit
    {
        const char* name;
        std::function<void (Home&)> craft;
        Outcomes outcomes;
    };

    const std::vector<HostileKit>& hostileKits()
    {
        static const std::vector<HostileKit> kits {
            { "a kit picture that climbs out to a private key",
              [] (Home& home)
              { home.kitPicture = "../../.ssh/id_rsa"; },
              pictureLeftOutOfTheShare },
            { "a kit picture at the absolute path of a private file",
              [] (Home& home)
              { home.kitPicture = kalvor::studio::utf8Of (home.root / "private/passwd"); },
              pictureLeftOutOfTheShare },
            { "an instrument picture that is a link in the kit to a private key",
              [] (Home& home)
              {
                  std::filesystem::create_directories (home.kitFolder / "images/custom");
                  std::filesystem::create_symlink (home.root / ".ssh/id_rsa", home.kitFolder / "images/custom/hat.png");
                  home.hatPicture = "images/custom/hat.png";
              },
              delivered },
            { "PNG pictures declaring 65500 x 65500 pixels", [] (Home& home)
              { pictureBomb (home, PictureFormat::png); },
              pictureLeftOutOfTheShare },
            { "JPEG pictures declaring 65500 x 65500 pixels", [] (Home& home)
              { pictureBomb (home, PictureFormat::jpeg); },
              pictureLeftOutOfTheShare },
            { "GIF pictures declaring 65500 x 65500 pixels", [] (Home& home)
              { pictureBomb (home, PictureFormat::gif); },
              pictureLeftOutOfTheShare },
            { "pictures that are a FIFO",
              [] (Home& home)
              {
                  home.makeFifo (home.kitFolder / "images/custom/fifo.png");
                  home.kitPicture = home.hatPicture = "images/custom/fifo.png";
              },
              refused },
            { "a sound project that is a FIFO",
              [] (Home& home)
              {
                  home.makeFifo (home.kitFolder / "sounds/Fifo.k-studio");
                  home.hatSound = "sounds/Fifo.k-studio";
              },
              refused },
            { "an audio file that is a FIFO",
              [] (Home& home)
              {
                  home.makeFifo (home.kitFolder / "sounds/fifo.wav");
                  renameHatAudio (home, "fifo.wav");
              },
              refused },
            { "a sound project of 4 GB",
              [] (Home& home)
              {
                  writeFile (home.kitFolder / "sounds/Huge.k-studio", "");
                  std::filesystem::resize_file (home.kitFolder / "sounds/Huge.k-studio", std::uintmax_t (4) << 30);
                  home.hatSound = "sounds/Huge.k-studio";
              },
              refused },
            { "a sound project that is /dev/zero",
              [] (Home& home)
              { home.hatSound = "/dev/zero"; },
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
              delivered },
        };

        return kits;
    }

    /** Size, time and (for files up to 1 MiB) bytes of every regular file below the folder,
        except those below `except`; FIFOs and other special files are not opened. */
    std::map<std::filesystem::path, std::string> stateOf (const std::filesystem::path& folder, const std::filesystem::path& except)
    {
        std::map<std::filesystem::path, std::string> state;

        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        {
            if (kalvor::studio::utf8Of (entry.path()).rfind (kalvor::studio::utf8Of (except), 0) == 0 || ! entry.is_regular_file() || entry.is_symlink())
                continue;

            auto& described = state[entry.path()];
            described = std::to_string (entry.file_size()) + " " + std::to_string (entry.last_write_time().time_since_epoch().count());
            if (entry.file_size() <= 1048576)
                described += " " + readFile (entry.path());
        }

        return state;
    }

    /** Every regular file below the folder, archives unpacked, that holds the private bytes. */
    std::vector<std::string> filesWithPrivateBytes (const std::filesystem::path& folder)
    {
        std::vector<std::string> found;
        if (! std::filesystem::exists (folder))
            return found;

        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        {
            if (! entry.is_regular_file() || entry.is_symlink() || entry.file_size() > (std::uintmax_t (64) << 20))
                continue;

            if (readFile (entry.path()).find (privateBytes) != std::string::npos)
                found.push_back (kalvor::studio::utf8Of (entry.path()));

            if (entry.path().extension() == ".kit-zip")
            {
                const auto unpacked = kalvor::studio::utf8Of (entry.path()) + ".unpacked";
                unzipInto (entry.path(), unpacked);
                for (const auto& inside : filesWithPrivateBytes (unpacked))
                    found.push_back (inside);
                std::filesystem::remove_all (unpacked);
            }
        }

        return found;
    }

    class HostileKitJourney : public mainscreentest::MainScreenTest
    {
    protected:
        void SetUp() override
        {
            MainScreenTest::SetUp();
            if (! std::filesystem::exists (Settings::getInstance().configPath))
                writeFile (Settings::getInstance().configPath, "{}");
        }

        void command (int id) { mainScreen->menuItemSelected (id, 0); }

        /** The title of the first box of these titles that opens, which is then closed;
            empty when none opens within the wait's deadline. */
        std::string resultOf (const juce::StringArray& titles)
        {
            juce::AlertWindow* found = nullptr;
            pumpMessagesUntil ([&]
                               {
                                   for (const auto& title : titles)
                                       if (const auto windows = findAlertWindows (title); ! windows.empty())
                                           found = windows.back();
                                   return found != nullptr; });

            if (found == nullptr)
                return {};

            // Closed with its OK button, however the box spells it.
            const auto title = found->getName().toStdString();
            for (auto* child : found->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && textcase::equalIgnoringCase (button->getButtonText().trim(), "OK"))
                    button->triggerClick();

            deliverPostedMessages();
            return title;
        }

        bool jobsDone()
        {
            return pumpMessagesUntil ([this]
                                      { return ! mainScreen->isOperationRunning() && mainScreen->getTaskRunner().runningCount() == 0; });
        }

        void open (const Home& home)
        {
            mainScreen->loadKit (home.kitFile);
            ASSERT_TRUE (deliverPostedMessages());
            ASSERT_TRUE (mainScreen->isShowingKitView());
            EXPECT_EQ (mainScreen->getKitView().getPads().size(), 3u);

            // The kit view and its pads draw what they took of the pictures.
            mainScreen->setSize (1200, 800);
            mainScreen->getKitView().createComponentSnapshot (mainScreen->getKitView().getLocalBounds());
        }

        std::string exportArchive (const Home& home)
        {
            command (exportKit);
            auto* chooser = waitForChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")));
            if (chooser == nullptr)
                return "no chooser";

            choose (*chooser, home.root / "out/Drums.kit-zip");
            const auto result = resultOf ({ "Kit exported", "Kit export failed", "Cannot export kit" });
            EXPECT_TRUE (jobsDone());
            return result;
        }

        std::string share (const Home& home)
        {
            command (shareKit);
            auto* chooser = waitForChooser ("Choose where to create the shared kit folder...");
            if (chooser == nullptr)
                return "no chooser";

            choose (*chooser, home.root / "out", "Choose");
            const auto result = resultOf ({ "Kit ready to share", "Cannot share kit" });
            EXPECT_TRUE (jobsDone());
            return result;
        }

        std::string send (FakeModule& module)
        {
            Settings::getInstance().deviceAddress = module.address();
            command (sendKit);
            const auto result = resultOf ({ "Kit sent to kalvor", "Kit transfer failed", "Cannot send kit", "Cannot send kit to kalvor" });
            EXPECT_TRUE (jobsDone());
            return result;
        }
    };
} // namespace

TEST_F (HostileKitJourney, NoKitShipsPrivateFilesOrHangsCrashesOrExhaustsTheStudio)
{
    for (std::size_t i = 0; i < hostileKits().size(); ++i)
    {
        const auto& kit = hostileKits()[i];
        SCOPED_TRACE (kit.name);

        Home home (folder / ("home " + std::to_string (i)));
        kit.craft (home);
        home.writeKit();
        const auto before = stateOf (home.root, home.root / "out");

        kalvor::fakemodule::Options keepingBodies;
        keepingBodies.keepBodies = true;
        FakeModule module (keepingBodies);

        open (home);
        EXPECT_EQ (exportArchive (home), kit.outcomes.exported);
        EXPECT_EQ (send (module), kit.outcomes.sent);
        EXPECT_EQ (share (home), kit.outcomes.shared);

        EXPECT_EQ (filesWithPrivateBytes (home.root / "out"), std::vector<std::string>());
        EXPECT_EQ (filesWithPrivateBytes (module.kitFolder ("Drums").parent_path()), std::vector<std::string>());
        for (const auto& request : module.requests())
            EXPECT_EQ (request.body.find (privateBytes), std::string::npos) << request.method << " " << request.target;

        EXPECT_EQ (exportRootsLeft(), std::vector<std::string>());
        EXPECT_TRUE (stateOf (home.root, home.root / "out") == before) << "the user's files changed";

        home.releaseFifos();
    }
}
