#pragma once

#include "app/AudioDevice.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

/** The studio's settings: where "config.json" lives, the last folders used for sounds
    and kits, the address of the module that receives kits, and the audio device with
    its parameters. The settings file is the studio's only configuration; members it
    does not know are kept when it is rewritten.

    There is one process-wide instance (getInstance). It is loaded once at start-up and
    saved whenever a setting changes, on the message thread; it has no lock.
*/
class Settings
{
public:
    /** The defaults, the audio device (not yet opened), and the settings folder
        "kalvor/kalvorstudio" in the user's application-data folder, created when missing
        (a failure shows later, when the file is written). */
    Settings();

    /** Takes over another instance's values and device. Tests that run one after the other
        in one process give each the process-wide settings a new process would have:
        Settings::getInstance() = Settings(). */
    Settings& operator= (Settings&&) = default;

    /** The process-wide settings, made on first use. */
    static Settings& getInstance();

    /** Reads "config.json" (writing "{}" first when there is none), applies its members,
        opens the audio device when the file names one, and saves. Throws the
        std::runtime_error of the first problem; what was applied before it stays in
        memory and the file is not rewritten. */
    void load();

    /** Rewrites "config.json" with the current values, keeping members this class does not
        know. The file is replaced in one step, so a failed save leaves the previous file
        as it was. Throws std::runtime_error "can't open: {}" or "can't write: {}". */
    void save();

    /** "clean.mix.json", beside the settings file. */
    std::filesystem::path getCleanMixPath() const;

    /** Stores the module address typed in the audio settings dialog with the device
        set-up now in use, and saves. A rejected address throws std::invalid_argument and
        changes nothing; when saving fails the previous address is put back. */
    void applyAudioSettings (const std::string& typedAddress);

    /** Copies the device names, sample rate, buffer size and the numbers of enabled
        output and input channels from a device set-up. Saves nothing. */
    void setAudioDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    /** The module address used when the settings file names none. */
    static constexpr const char* defaultDeviceAddress = "http://kalvor.local";

    std::filesystem::path configPath;
    std::filesystem::path lastSoundFolder;
    std::filesystem::path lastKitFolder;
    std::string deviceAddress = defaultDeviceAddress;
    std::string audioDeviceOut;
    std::string audioDeviceIn;
    double sampleRate = 44100.0;
    std::int32_t bufferSize = 64;
    std::int32_t outputChannels = 2;
    std::int32_t inputChannels = 0;
    std::int32_t alsaPeriods = 4; // kept and passed on; no device of this platform uses it
    std::unique_ptr<AudioDevice> audioDevice;

private:
    bool hasDeviceName() const { return ! audioDeviceOut.empty() || ! audioDeviceIn.empty(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
