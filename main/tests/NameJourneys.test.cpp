// The main workflows with the names drummers give their things in their own languages:
// the home and Documents folders, the kit, sound, track and folder names. Every file lands
// under its own name and reads back. The test process runs in the "C" locale, as the
// studio does, where conversions through the locale refuse such names.

#include "main/tests/MainScreenJourney.h"

#include "app/StoredPaths.h"
#include "kit/SoundProjectName.h"
#include "main/tests/ExportTestKits.h"
#include "testsupport/FakeModule.h"
#include "testsupport/ScopedHome.h"

#include <clocale>

namespace
{
    constexpr int shareKitCommand = 1005, exportKitCommand = 1006, sendKitCommand = 1007, exportSelectionCommand = 1010;

    struct Names
    {
        const char* label;
        std::string home, documents, folder, kit, savedAs, sound, track;
    };

    void PrintTo (const Names& names, std::ostream* out)
    {
        *out << names.label;
    }

    const std::vector<Names> nameSets {
        { "ascii", "drummer", "Documents", "Projects", "Drums", "Drums Live", "Kick", "Close" },
        { "latin", "Zo\xc3\xab", "Dokumente-\xc3\xa4", "geteilt-\xc3\xa4", "R\xc3\xa4"
                                                                           "de",
          "Bater\xc3\xad"
          "a B\xc3\xbchne",
          "Pauke-\xc3\xb6",
          "N\xc3\xa4he" },
        { "japanese", "\xe3\x82\xbe\xe3\x83\xbc\xe3\x82\xa4", "\xe6\x9b\xb8\xe9\xa1\x9e", "\xe5\x85\xb1\xe6\x9c\x89", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0 \xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96", "\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf", "\xe8\xbf\x91\xe3\x81\x84" },
    };

    juce::String text (const std::string& utf8)
    {
        return kalvor::studio::juceText (utf8);
    }

    std::filesystem::path named (const std::string& utf8)
    {
        return kalvor::studio::pathFromUtf8 (utf8);
    }

    /** The names of the boxes on screen whose title starts with "Cannot". */
    std::vector<std::string> failureBoxes()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)); box != nullptr && box->getName().startsWith ("Cannot"))
                titles.push_back (box->getName().toStdString() + ": " + getAlertMessage (*box).toStdString());
        return titles;
    }

    /** The sound of the kit's first articulation, resolved against the kit's folder. */
    std::filesystem::path firstSoundOf (const std::filesystem::path& kitFile)
    {
        const auto kit = maintest::readKit (kitFile);
        return kitdocument::resolveStoredPath (kit["instruments"][0]["articulations"][0]["soundPath"].GetString(), kitFile.parent_path());
    }
} // namespace

class NameJourney : public MainScreenJourney,
                    public ::testing::WithParamInterface<Names>
{
protected:
    void SetUp() override
    {
        home.emplace (folder.path(), GetParam().home, GetParam().documents);
        MainScreenJourney::SetUp();

        // The settings, and the drafts beside them, live in the user's own folder.
        auto& settings = Settings::getInstance();
        settings.configPath = home->config / "kalvor" / "kalvorstudio" / "config.json";
        kalvor::testsupport::writeFile (settings.configPath, "{}");
    }

    void TearDown() override
    {
        MainScreenJourney::TearDown();
        home.reset();
    }

    /** Waits for the box of that title, checks there is no failure box, presses its button. */
    void confirmResult (const juce::String& title, const juce::String& button = "ok ")
    {
        auto* box = waitForBox (title);
        ASSERT_NE (box, nullptr) << title << ": " << ::testing::PrintToString (failureBoxes());
        SCOPED_TRACE (title + ": " + getAlertMessage (*box));
        answerBox (title, {}, button);
    }

    std::optional<kalvor::testsupport::ScopedHome> home;
};

TEST_P (NameJourney, TheMainWorkflowsKeepEveryName)
{
    const auto& names = GetParam();
    ASSERT_STREQ (std::setlocale (LC_ALL, nullptr), "C");

    const auto work = home->documents / named (names.folder);
    const auto kitName = text (names.kit), savedAsName = text (names.savedAs), soundName = text (names.sound);

    // New Kit: a draft in the application's folder, inside the user's home.
    mainScreen->menuItemSelected (newKitCommand, 0);
    const auto draftKit = mainScreen->getCurrentKitFile();
    ASSERT_TRUE (kalvor::studio::isManagedDraftKit (draftKit, Settings::getInstance().configPath.parent_path())) << draftKit;

    // Add a sound: the user's own sound project, with its named track, through the chooser.
    const auto ownSound = work / "sounds" / named (names.sound + ".k-studio");
    writeSoundProject (ownSound, true, names.track);
    chooseSoundForKit();
    answerChooser ("Choose a file to open...", ownSound.parent_path(), { soundName + ".k-studio" });
    auto& kitView = mainScreen->getKitView();
    ASSERT_EQ (kitView.getPads().size(), 1u) << ::testing::PrintToString (failureBoxes());
    EXPECT_EQ (kitView.getPads()[0]->getInstrumentName(), soundName);
    EXPECT_EQ (kalvor::studio::utf8Of (Settings::getInstance().lastSoundFolder), kalvor::studio::utf8Of (ownSound.parent_path()));

    // Space previews the selected pad's sound.
    kitView.selectPad (*kitView.getPads()[0], false);
    EXPECT_TRUE (mainScreen->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        const auto& cache = mainScreen->getPreviewCache();
                                        return ! cache.empty() && cache.begin()->second.sound != nullptr; }))
        << ::testing::PrintToString (failureBoxes());
    EXPECT_TRUE (std::filesystem::equivalent (mainScreen->getPreviewCache().begin()->first, ownSound));

    // Save: the draft becomes the named kit in the user's folder, and reads back.
    std::filesystem::create_directories (work / "kits");
    Settings::getInstance().lastKitFolder = work / "kits";
    mainScreen->menuItemSelected (saveKitCommand, 0);
    answerKitSaveWindow ("Save Kit", kitName);
    const auto savedKit = work / "kits" / named (names.kit) / named (names.kit + ".k-studio-kit");
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentKitFile() == savedKit; }))
        << ::testing::PrintToString (failureBoxes());
    EXPECT_EQ (std::string (maintest::readKit (savedKit)["name"].GetString()), names.kit);
    EXPECT_EQ (kitdocument::readSoundProjectName (firstSoundOf (savedKit)), names.sound);
    EXPECT_EQ (std::string (maintest::readKit (firstSoundOf (savedKit))["trackNames"][0].GetString()), names.track);
    EXPECT_EQ (mainScreen->getOpenKitName(), kitName);

    // Save Kit As: a second kit of the other name beside it.
    mainScreen->menuItemSelected (saveKitAsCommand, 0);
    answerKitSaveWindow ("Save Kit As", savedAsName);
    const auto kitFolder = work / "kits" / named (names.savedAs);
    const auto savedAs = kitFolder / named (names.savedAs + ".k-studio-kit");
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mainScreen->getCurrentKitFile() == savedAs; }))
        << ::testing::PrintToString (failureBoxes());
    EXPECT_EQ (kitdocument::readSoundProjectName (firstSoundOf (savedAs)), names.sound);

    // Export Selection: one sound archive named after the sound.
    kitView.selectPad (*kitView.getPads()[0], false);
    mainScreen->menuItemSelected (exportSelectionCommand, 0);
    confirmResult ("selection export finished");
    EXPECT_TRUE (std::filesystem::is_regular_file (kitFolder / named (names.sound + ".sound-zip"))) << ::testing::PrintToString (kalvor::testsupport::entryNames (kitFolder));

    // Export Kit: the archive, with the sound's files under its name.
    mainScreen->menuItemSelected (exportKitCommand, 0);
    answerChooser (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")), kitFolder, {}, savedAsName + ".kit-zip");
    confirmResult ("Kit exported", "OK");
    const auto entries = maintest::zipEntries (kitFolder / named (names.savedAs + ".kit-zip"));
    EXPECT_EQ (entries.count (names.sound + "/" + names.sound + ".preset.json"), 1u) << ::testing::PrintToString (entries);

    // Share Kit: a folder of its own that stands alone.
    std::filesystem::create_directories (work / "share");
    mainScreen->menuItemSelected (shareKitCommand, 0);
    answerChooser ("Choose where to create the shared kit folder...", work, {}, "share");
    const auto sharedKit = work / "share" / named (names.savedAs + " shared") / named (names.savedAs + ".k-studio-kit");
    confirmResult ("Kit ready to share");
    ASSERT_TRUE (std::filesystem::is_regular_file (sharedKit));
    EXPECT_EQ (kitdocument::readSoundProjectName (firstSoundOf (sharedKit)), names.sound);

    // Send Kit: the module receives the kit under its name.
    kalvor::testsupport::FakeModule module;
    Settings::getInstance().deviceAddress = module.address();
    mainScreen->menuItemSelected (sendKitCommand, 0);
    confirmResult ("Kit sent to kalvor");
    EXPECT_TRUE (std::filesystem::is_regular_file (module.kitFolder (names.savedAs) / named (names.sound) / named (names.sound + ".preset.json")))
        << ::testing::PrintToString (kalvor::testsupport::filesUnder (module.kitFolder (names.savedAs)));

    EXPECT_TRUE (failureBoxes().empty()) << ::testing::PrintToString (failureBoxes());
}

INSTANTIATE_TEST_SUITE_P (EveryScript, NameJourney, ::testing::ValuesIn (nameSets), [] (const ::testing::TestParamInfo<Names>& naming)
                          { return std::string (naming.param.label); });
