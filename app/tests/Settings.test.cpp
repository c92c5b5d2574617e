/*
 * Checks how Settings loads, normalises and saves its JSON config file, and opens the named audio
 * device. Each test gets a fresh Settings whose device manager has a silent test device installed,
 * so configs naming "Silent test device" can open it. load reads or creates the file, validates
 * members, and writes back a normalised document; failures throw with the messages checked here.
 * save and applyAudioSettings write the document, and a failed write leaves the old file whole and
 * the previous address in place.
 */
#include "app/Settings.h"

#include "app/Utf8Paths.h"
#include "app/platform/PlatformFolders.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::testsupport::readFile;
using kalvor::testsupport::ScopedFileSizeLimit;
using kalvor::testsupport::writeFile;

namespace
{
    class SettingsFile : public ::testing::Test
    {
    protected:
        // Installed before any load so that a config naming "Silent test device" finds a device to
        // open.
        void SetUp() override { kalvor::testsupport::installSilentAudioDevice (settings.audioDevice->deviceManager); }

        void writeConfig (const std::string& text) { writeFile (settings.configPath, text); }
        std::string config() const { return readFile (settings.configPath); }

        // Returns the load's exception message, or "<no exception>" so that a load that wrongly
        // succeeds fails the comparison.
        std::string loadFailure()
        {
            try
            {
                settings.load();
            }
            catch (const std::exception& e)
            {
                return e.what();
            }

            return "<no exception>";
        }

        // Sorted file names in the config folder, so tests can compare whole lists and spot
        // leftover temporary files.
        std::vector<std::string> folderEntries() const
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator (settings.configPath.parent_path()))
                names.push_back (kalvor::studio::utf8Of (entry.path().filename()));
            std::sort (names.begin(), names.end());
            return names;
        }

        Settings settings;
    };
} // namespace

TEST_F (SettingsFile, LivesInTheApplicationDataFolderBesideTheCleanMix)
{
    // Rebuilding the singleton makes its paths come from the current environment, not from one an
    // earlier test set up.
    Settings::getInstance() = Settings(); // an earlier test of this process made it in its own home
    const auto folder = kalvor::studio::platform::applicationDataFolder() / "kalvor" / "kalvorstudio";
    EXPECT_EQ (settings.configPath, folder / "config.json");
    EXPECT_TRUE (std::filesystem::is_directory (folder));
    EXPECT_EQ (settings.getCleanMixPath(), folder / "clean.mix.json");
    EXPECT_EQ (Settings::getInstance().configPath, settings.configPath);
    EXPECT_EQ (&Settings::getInstance(), &Settings::getInstance());
    Settings::getInstance().audioDevice.reset(); // as shut-down does, before the framework goes
}

TEST_F (SettingsFile, MissingFileIsCreatedAndRewrittenWithTheDefaultAddress)
{
    ASSERT_FALSE (std::filesystem::exists (settings.configPath));
    settings.load();

    // A missing file becomes a document holding only the default endpoint, with four-space
    // indentation and no trailing newline.
    EXPECT_EQ (config(), "{\n    \"kalvorEndpoint\": \"http://kalvor.local\"\n}");
    EXPECT_EQ (settings.deviceAddress, "http://kalvor.local");
    // No device is named, so none is opened.
    EXPECT_EQ (settings.audioDevice->deviceManager.getCurrentAudioDevice(), nullptr); // no device named
    EXPECT_EQ (folderEntries(), std::vector<std::string> { "config.json" });
}

TEST_F (SettingsFile, RootThatIsNoObjectFailsTheLoad)
{
    writeConfig ("[1, 2]");
    // The load fails before anything is written: the file keeps its text.
    EXPECT_EQ (loadFailure(), "must be an object");
    EXPECT_EQ (config(), "[1, 2]");
}

TEST_F (SettingsFile, FolderMembersSetTheSoundAndKitFolders)
{
    // The JSON escape is read as UTF-8, and "lastFolder" alone sets both the sound and the kit
    // folder.
    writeConfig (R"({"lastFolder": "/music/k\u00e4se"})");
    settings.load();
    EXPECT_EQ (settings.lastSoundFolder, std::filesystem::path (u8"/music/k\u00e4se"));
    EXPECT_EQ (settings.lastKitFolder, std::filesystem::path (u8"/music/k\u00e4se"));

    writeConfig (R"({"lastFolder": "/a", "lastKitFolder": "/kits"})");
    settings.load();
    EXPECT_EQ (settings.lastSoundFolder, "/a");
    EXPECT_EQ (settings.lastKitFolder, "/kits");
    // The saved document keeps "lastFolder" and adds "lastSoundFolder" copied from it;
    // "lastKitFolder" keeps its own value.
    EXPECT_EQ (config(), "{\n    \"kalvorEndpoint\": \"http://kalvor.local\",\n    \"lastFolder\": \"/a\",\n    \"lastSoundFolder\": \"/a\",\n    \"lastKitFolder\": \"/kits\"\n}");
}

TEST_F (SettingsFile, AddressIsNormalisedOnLoadUnlessTheRulesRejectIt)
{
    writeConfig (R"({"kalvorEndpoint": "192.168.1.20"})");
    settings.load();
    EXPECT_EQ (settings.deviceAddress, "http://192.168.1.20");
    EXPECT_EQ (config(), "{\n    \"kalvorEndpoint\": \"http://192.168.1.20\"\n}");

    writeConfig (R"({"kalvorEndpoint": "kalvor box"})");
    settings.load();
    // An address with a space is kept exactly as written instead of gaining a prefix.
    EXPECT_EQ (settings.deviceAddress, "kalvor box");
}

TEST_F (SettingsFile, AudioMemberOfTheWrongTypeFailsTheLoadBeforeTheDeviceOpens)
{
    const auto before = R"({"audioDeviceOut": "Silent test device", "sampleRate": 48000.0})";
    writeConfig (before);

    // 48000.0 is rejected as not an integer; the message starts with a space before the member
    // name. The device stays closed and the file unchanged, so validation happens before the
    // device opens and before any save.
    EXPECT_EQ (loadFailure(), " sampleRate: must be a positive integer");
    EXPECT_EQ (settings.audioDevice->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (config(), before);
}

TEST_F (SettingsFile, NamedDeviceOpensWithMissingNumbersAddedAndUnknownMembersKeptInPlace)
{
    writeConfig (R"({"theme": {"keep": [1, 2]}, "kalvorEndpoint": "http://old", "audioDeviceOut": "Silent test device", "outputChannels": 2, "later": true})");
    settings.load();

    auto* opened = settings.audioDevice->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getCurrentBufferSizeSamples(), 64); // the default, added to the document
    EXPECT_DOUBLE_EQ (opened->getCurrentSampleRate(), 44100.0);

    // The unknown members "theme" and "later" keep their order and come before the known ones.
    // "audioDevice" is added with the output device's name, along with the missing sample rate,
    // buffer size, input channel count and "alsaPeriods" values.
    EXPECT_EQ (config(),
               "{\n"
               "    \"theme\": {\n"
               "        \"keep\": [\n"
               "            1,\n"
               "            2\n"
               "        ]\n"
               "    },\n"
               "    \"later\": true,\n"
               "    \"kalvorEndpoint\": \"http://old\",\n"
               "    \"audioDevice\": \"Silent test device\",\n"
               "    \"audioDeviceOut\": \"Silent test device\",\n"
               "    \"sampleRate\": 44100,\n"
               "    \"bufferSize\": 64,\n"
               "    \"outputChannels\": 2,\n"
               "    \"inputChannels\": 0,\n"
               "    \"alsaPeriods\": 4\n"
               "}");

    // Closes the device opened by load before the fixture goes away.
    settings.audioDevice->deviceManager.closeAudioDevice();
}

TEST_F (SettingsFile, SaveCutsTheSampleRateToAWholeNumber)
{
    settings.load();
    settings.audioDeviceIn = "Silent test device";
    settings.sampleRate = 44100.9;
    settings.save();
    // 44100.9 is saved as 44100, so the rate is truncated, not rounded (rounding would give
    // 44101).
    EXPECT_NE (config().find ("\"sampleRate\": 44100,"), std::string::npos);
}

// Root ignores permission bits, so a read-only folder cannot make the save fail here.
// A cap on the size of files the process may write does bind root: the new text stops
// short as it would on a full disk. Before saves went through a temporary file this cut
// "config.json" itself.
TEST_F (SettingsFile, SaveThatCannotWriteEverythingLeavesThePreviousFileWhole)
{
    writeConfig (R"({"kalvorEndpoint": "http://192.168.1.20", "theme": "a member that makes the file longer than the cap"})");
    settings.load();
    const auto before = config();

    settings.deviceAddress = "http://192.168.1.30";
    settings.lastSoundFolder = "/somewhere/with/a/long/name";
    {
        // Caps every file this process writes at 16 bytes, shorter than the new document, so the
        // write stops early.
        const ScopedFileSizeLimit cap (16);
        try
        {
            settings.save();
            // Reached only if save returns without throwing.
            ADD_FAILURE() << "the save went through";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), "can't write: " + kalvor::studio::utf8Of (settings.configPath));
        }
    }

    EXPECT_EQ (config(), before);
    EXPECT_EQ (folderEntries(), std::vector<std::string> { "config.json" }); // no temporary file left behind
}

TEST_F (SettingsFile, FolderThatCannotBeMadeShowsWhenTheFileIsFirstWritten)
{
    kalvor::testsupport::TestFolder folder;
    writeFile (folder / "kalvor", "a file where the settings folder should be");
    // The config folder would have to be created under a regular file, which cannot be done.
    settings.configPath = folder / "kalvor" / "kalvorstudio" / "config.json";

    // The failure is reported as "can't open:" with the config path, at the point where load first
    // writes the file.
    EXPECT_EQ (loadFailure(), "can't open: " + kalvor::studio::utf8Of (settings.configPath));
}

TEST_F (SettingsFile, ApplyingAudioSettingsStoresTheAddressWithTheDeviceInUse)
{
    settings.load();
    // The device is opened with a buffer of 256 samples, 0 inputs, 2 outputs and 48000 Hz, the
    // values applyAudioSettings is expected to take over below.
    settings.audioDevice->open ("", "Silent test device", 256, 0, 2, 48000.0, 4);

    // A whitespace-only address is rejected before any device value is copied.
    EXPECT_THROW (settings.applyAudioSettings ("   "), std::invalid_argument);
    EXPECT_EQ (settings.audioDeviceOut, ""); // nothing taken over

    settings.applyAudioSettings ("192.168.1.20");
    EXPECT_EQ (settings.deviceAddress, "http://192.168.1.20");
    EXPECT_EQ (settings.audioDeviceOut, "Silent test device");
    EXPECT_DOUBLE_EQ (settings.sampleRate, 48000.0);
    EXPECT_EQ (settings.bufferSize, 256);
    EXPECT_EQ (settings.outputChannels, 2);
    EXPECT_EQ (settings.inputChannels, 0);

    // A second Settings reading the same file proves the applied values were saved, not just held
    // in memory.
    Settings reloaded;
    kalvor::testsupport::installSilentAudioDevice (reloaded.audioDevice->deviceManager);
    reloaded.load();
    EXPECT_EQ (reloaded.deviceAddress, "http://192.168.1.20");
    EXPECT_EQ (reloaded.bufferSize, 256);
    reloaded.audioDevice->deviceManager.closeAudioDevice();
    settings.audioDevice->deviceManager.closeAudioDevice();
}

TEST_F (SettingsFile, FailedSaveOfAppliedSettingsPutsTheAddressBack)
{
    settings.load();
    // An 8-byte cap makes the save inside applyAudioSettings fail.
    const ScopedFileSizeLimit cap (8);
    EXPECT_THROW (settings.applyAudioSettings ("192.168.1.20"), std::runtime_error);
    // The address falls back to the loaded default rather than keeping the new one.
    EXPECT_EQ (settings.deviceAddress, "http://kalvor.local");
}
