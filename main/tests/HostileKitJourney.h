#pragma once

// Kits from someone else, crafted to read the user's private files, to hang the studio on
// a FIFO, a device or a network share, or to exhaust it with a file or a header that
// claims gigabytes, opened, exported, shared and sent to the fake module through the main
// screen's File menu, its file choosers and its message boxes. Each kit lies in a fresh
// home folder. The cases that only one system can craft lie in files of their own.

#include "ExportTestKits.h"
#include "JourneyDialogs.h"
#include "MainScreenFixture.h"

#include "app/TextCase.h"
#include "app/Utf8Paths.h"
#include "app/platform/FolderWalk.h"
#include "testsupport/FakeModule.h"

#include <functional>
#include <map>
#include <tuple>

namespace hostilekits
{
    using kalvor::testsupport::deliverPostedMessages;
    using kalvor::testsupport::FakeModule;
    using kalvor::testsupport::findAlertWindows;
    using kalvor::testsupport::pumpMessagesUntil;
    using kalvor::testsupport::readFile;
    using kalvor::testsupport::writeFile;

    /** Bytes that only the user's private files hold. */
    inline const std::string privateBytes = "kalvor-test-private-7c1e0d52";

    /** A home folder with private files and the kit "Drums" of three sounds in
        kits/Drums; a crafted case changes what the kit names before the kit is written. */
    struct Home
    {
        explicit Home (const std::filesystem::path& folder) : root (folder)
        {
            writeFile (root / ".ssh/id_rsa", "-----BEGIN PRIVATE KEY-----\n" + privateBytes + "\n");
            writeFile (root / "private/passwd", "root:" + privateBytes + "\n");

            for (const auto* sound : { "Kick", "Snare", "Hat" })
                maintest::writeSoundProject (kitFolder / "sounds" / (std::string (sound) + ".k-studio"), sound);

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
                               + "', 'image': '" + (imagePath.empty() ? "none" : "custom") + "', 'imagePath': '" + inKit (imagePath) + "', 'articulations': [{'soundPath': '" + inKit (soundPath) + "', 'mapping': '" + name + "'}]}";
            }

            auto text = "{'name': 'Drums', 'picture': '" + inKit (kitPicture) + "', 'instruments': [" + instruments + "]}";
            std::replace (text.begin(), text.end(), '\'', '"');
            writeFile (kitFile, text);
        }

        /** A path as the kit's JSON holds it: backslashes escaped. */
        static std::string inKit (const std::string& path)
        {
            std::string escaped;
            for (const auto c : path)
                escaped += c == '\\' ? std::string ("\\\\") : std::string (1, c);
            return escaped;
        }

        std::filesystem::path root;
        std::filesystem::path kitFolder = root / "kits/Drums";
        std::filesystem::path kitFile = kitFolder / "Drums.k-studio-kit";
        std::string kitPicture = "images/custom/kit.png";
        std::string hatPicture;
        std::string hatSound = "sounds/Hat.k-studio";

        /** Run once the case's journeys are over, whatever they did. */
        std::vector<std::function<void()>> cleanUps;
    };

    /** The Hat sound's audio file renamed in its sound project. */
    inline void renameHatAudio (const Home& home, const std::string& audioFile)
    {
        const auto project = home.kitFolder / "sounds/Hat.k-studio";
        auto text = readFile (project);
        text.replace (text.find ("Hat.wav"), 7, Home::inKit (audioFile));
        writeFile (project, text);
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
    // A share copies the kit's audio files as they are, without decoding them.
    constexpr Outcomes audioRefusedWhereItIsDecoded { "Kit export failed", "Kit transfer failed", "Kit ready to share" };

    struct HostileKit
    {
        const char* name;
        std::function<void (Home&)> craft;
        Outcomes outcomes;
    };

    /** Size, time and (for files up to 1 MiB) bytes of every regular file below the folder,
        except those below `except`; FIFOs and other special files are not opened, links
        not gone through. */
    inline std::map<std::filesystem::path, std::string> stateOf (const std::filesystem::path& folder, const std::filesystem::path& except)
    {
        namespace platform = kalvor::studio::platform;
        std::map<std::filesystem::path, std::string> state;

        platform::walkFolder (folder, [&] (const platform::WalkEntry& entry)
                              {
                                  if (kalvor::studio::utf8Of (entry.path).rfind (kalvor::studio::utf8Of (except), 0) == 0 || entry.kind != platform::EntryKind::file)
                                      return platform::WalkInto::yes;

                                  const auto size = std::filesystem::file_size (entry.path);
                                  auto& described = state[entry.path];
                                  described = std::to_string (size) + " " + std::to_string (std::filesystem::last_write_time (entry.path).time_since_epoch().count());
                                  if (size <= 1048576)
                                      described += " " + readFile (entry.path);

                                  return platform::WalkInto::yes; });

        return state;
    }

    /** Every regular file below the folder, archives unpacked, that holds the private bytes. */
    inline std::vector<std::string> filesWithPrivateBytes (const std::filesystem::path& folder)
    {
        namespace platform = kalvor::studio::platform;
        std::vector<std::string> found;
        if (! std::filesystem::exists (folder))
            return found;

        platform::walkFolder (folder, [&] (const platform::WalkEntry& entry)
                              {
                                  if (entry.kind != platform::EntryKind::file || std::filesystem::file_size (entry.path) > (std::uintmax_t (64) << 20))
                                      return platform::WalkInto::yes;

                                  if (readFile (entry.path).find (privateBytes) != std::string::npos)
                                      found.push_back (kalvor::studio::utf8Of (entry.path));

                                  if (entry.path.extension() == ".kit-zip")
                                  {
                                      const auto unpacked = kalvor::studio::utf8Of (entry.path) + ".unpacked";
                                      maintest::unzipInto (entry.path, unpacked);
                                      for (const auto& inside : filesWithPrivateBytes (kalvor::studio::pathFromUtf8 (unpacked)))
                                          found.push_back (inside);
                                      kalvor::studio::platform::removeAll (kalvor::studio::pathFromUtf8 (unpacked));
                                  }

                                  return platform::WalkInto::yes; });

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

        /** Crafts each kit in a home of its own, opens it, exports, sends and shares it, and
            checks each outcome, that nothing private left the home and that nothing in the
            home changed. */
        void runJourneys (const std::vector<HostileKit>& kits)
        {
            for (std::size_t i = 0; i < kits.size(); ++i)
            {
                const auto& kit = kits[i];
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

                EXPECT_EQ (maintest::exportRootsLeft(), std::vector<std::string>());
                EXPECT_TRUE (stateOf (home.root, home.root / "out") == before) << "the user's files changed";

                for (const auto& cleanUp : home.cleanUps)
                    cleanUp();
            }
        }

        /** The message of the box that the last workflow ended with. */
        std::string lastMessage;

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
            const juce::String chooserTitle (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save"));
            command (exportKit);

            // A kit that the export refuses outright shows its box instead of the chooser.
            juce::FileChooserDialogBox* chooser = nullptr;
            pumpMessagesUntil ([&]
                               {
                                   const auto choosers = kalvor::testsupport::findDesktopWindows<juce::FileChooserDialogBox> (chooserTitle);
                                   chooser = choosers.empty() ? nullptr : choosers.front();
                                   return chooser != nullptr || ! findAlertWindows ("Cannot export kit").empty(); });

            if (chooser == nullptr)
                return findAlertWindows ("Cannot export kit").empty() ? "no chooser" : resultOf ({ "Cannot export kit" });

            maintest::choose (*chooser, home.root / "out/Drums.kit-zip");
            const auto result = resultOf ({ "Kit exported", "Kit export failed", "Cannot export kit" });
            EXPECT_TRUE (jobsDone());
            return result;
        }

        std::string share (const Home& home)
        {
            command (shareKit);
            auto* chooser = maintest::waitForChooser ("Choose where to create the shared kit folder...");
            if (chooser == nullptr)
                return "no chooser";

            maintest::choose (*chooser, home.root / "out", "Choose");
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

    private:
        static constexpr int shareKit = 1005, exportKit = 1006, sendKit = 1007;

        void command (int id) { mainScreen->menuItemSelected (id, 0); }

        /** The title of the first box of these titles that opens, which is then closed (its
            message kept in lastMessage); empty when none opens within the wait's deadline. */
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
            lastMessage = kalvor::testsupport::getAlertMessage (*found).toStdString();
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
    };
} // namespace hostilekits
