/*
 * Keeps the studio's settings both in the members of one singleton and in config.json under the
 * application data folder. load reads the file and copies each known member of the right JSON
 * type. It fills in missing audio members, configures the audio device and writes everything back
 * through save. save reads the file again and overwrites only the members it owns, so members it
 * does not know survive. The methods that touch the file assert the message thread.
 */
#include "app/Settings.h"

#include "app/DeviceAddress.h"
#include "app/JsonFiles.h"
#include "app/JsonValidation.h"
#include "app/JsonWriting.h"
#include "app/Utf8Paths.h"
#include "app/platform/PlatformFolders.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace
{
    // Example: 44100.7 becomes 44100, -1.0 becomes 0, and 1e12 becomes 2147483647.
    std::int32_t wholeSampleRate (double sampleRate)
    {
        // Cut toward zero; kept inside the 32-bit range so the conversion is defined.
        return static_cast<std::int32_t> (std::clamp (sampleRate, 0.0, static_cast<double> (std::numeric_limits<std::int32_t>::max())));
    }
} // namespace

Settings::Settings()
    : audioDevice (std::make_unique<AudioDevice>())
{
    const auto folder = kalvor::studio::platform::applicationDataFolder() / "kalvor" / "kalvorstudio";
    std::error_code ignored; // a folder that cannot be made shows when the file is written
    std::filesystem::create_directories (folder, ignored);
    configPath = folder / "config.json";
}

Settings& Settings::getInstance()
{
    // A function-local static is built on the first call, which also fixes configPath.
    static Settings instance;
    return instance;
}

void Settings::load()
{
    // A missing file is first written as "{}", so it parses as an empty object.
    JUCE_ASSERT_MESSAGE_THREAD

    if (! fileExists (configPath))
        replaceTextFile (configPath, "{}", false);

    auto document = readJsonFile (configPath);
    auto& root = *document;

    // A root that is not an object throws, so load stops before anything is written back.
    if (! root.IsObject())
        throw std::runtime_error ("must be an object");

    const auto has = [&root] (const char* name, JsonType type)
    { return hasJsonMember (name, root, false, type, ""); };

    // "lastFolder" seeds both folders. The specific keys are read after it, so when they are
    // present they win.
    if (has ("lastFolder", JsonType::String))
        lastSoundFolder = lastKitFolder = kalvor::studio::pathFromUtf8 (root["lastFolder"].GetString());
    if (has ("lastSoundFolder", JsonType::String))
        lastSoundFolder = kalvor::studio::pathFromUtf8 (root["lastSoundFolder"].GetString());
    if (has ("lastKitFolder", JsonType::String))
        lastKitFolder = kalvor::studio::pathFromUtf8 (root["lastKitFolder"].GetString());

    // The address is reset on every load, so a file without the key does not keep an address from
    // an earlier load.
    deviceAddress = defaultDeviceAddress;
    if (has ("kalvorEndpoint", JsonType::String))
    {
        deviceAddress = root["kalvorEndpoint"].GetString();

        try
        {
            deviceAddress = kalvor::studio::normaliseDeviceAddress (deviceAddress);
        }
        catch (const std::invalid_argument&)
        {
            // Kept as read: the audio settings dialog shows it and sending rejects it.
        }
    }

    // "audioDeviceOut" is read after "audioDevice", so when both exist it wins; save writes both
    // with the same value.
    if (has ("audioDevice", JsonType::String))
        audioDeviceOut = root["audioDevice"].GetString();
    if (has ("audioDeviceOut", JsonType::String))
        audioDeviceOut = root["audioDeviceOut"].GetString();
    if (has ("audioDeviceIn", JsonType::String))
        audioDeviceIn = root["audioDeviceIn"].GetString();

    // Only positive integers are taken; a missing, zero, negative or non-integer value leaves the
    // member as it was.
    if (has ("sampleRate", JsonType::PositiveInteger))
        sampleRate = readInt32Member (root, "sampleRate");
    if (has ("bufferSize", JsonType::PositiveInteger))
        bufferSize = readInt32Member (root, "bufferSize");
    if (has ("outputChannels", JsonType::PositiveInteger))
        outputChannels = readInt32Member (root, "outputChannels");
    if (has ("inputChannels", JsonType::PositiveInteger))
        inputChannels = readInt32Member (root, "inputChannels");
    if (has ("alsaPeriods", JsonType::PositiveInteger))
        alsaPeriods = readInt32Member (root, "alsaPeriods");

    // Missing audio members are added from the current values before configure, so configure finds
    // every one of them in root.
    if (hasDeviceName())
    {
        addIntMemberIfMissing ("sampleRate", root, wholeSampleRate (sampleRate), *document, "");
        addIntMemberIfMissing ("bufferSize", root, bufferSize, *document, "");
        addIntMemberIfMissing ("outputChannels", root, outputChannels, *document, "");
        addIntMemberIfMissing ("inputChannels", root, inputChannels, *document, "");
        addIntMemberIfMissing ("alsaPeriods", root, alsaPeriods, *document, "");

        audioDevice->logDevices();
        audioDevice->configure (root);
    }

    // Writing back stores the normalised address and, with a device name, the audio values.
    save();
}

void Settings::save()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Read again so that members this class does not know survive the rewrite.
    auto document = readJsonFile (configPath);

    setStringMember (*document, "kalvorEndpoint", deviceAddress);

    // An empty folder is not written, so a folder already in the file is never cleared.
    if (! lastSoundFolder.empty())
    {
        setStringMember (*document, "lastFolder", kalvor::studio::utf8Of (lastSoundFolder));
        setStringMember (*document, "lastSoundFolder", kalvor::studio::utf8Of (lastSoundFolder));
    }

    if (! lastKitFolder.empty())
        setStringMember (*document, "lastKitFolder", kalvor::studio::utf8Of (lastKitFolder));

    if (hasDeviceName())
    {
        if (! audioDeviceOut.empty())
        {
            setStringMember (*document, "audioDevice", audioDeviceOut);
            setStringMember (*document, "audioDeviceOut", audioDeviceOut);
        }

        if (! audioDeviceIn.empty())
            setStringMember (*document, "audioDeviceIn", audioDeviceIn);

        setIntMember (*document, "sampleRate", wholeSampleRate (sampleRate));
        setIntMember (*document, "bufferSize", bufferSize);
        setIntMember (*document, "outputChannels", outputChannels);
        setIntMember (*document, "inputChannels", inputChannels);
        setIntMember (*document, "alsaPeriods", alsaPeriods);
    }

    replaceTextFile (configPath, toJsonString (*document), false);
}

std::filesystem::path Settings::getCleanMixPath() const
{
    return configPath.parent_path() / "clean.mix.json";
}

void Settings::applyAudioSettings (const std::string& typedAddress)
{
    // An address that normaliseDeviceAddress rejects throws before any member changes.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto address = kalvor::studio::normaliseDeviceAddress (typedAddress);
    const auto previousAddress = deviceAddress;

    setAudioDeviceSetup (audioDevice->deviceManager.getAudioDeviceSetup());
    deviceAddress = address;

    try
    {
        save();
    }
    catch (...)
    {
        // Only the address is restored after a failed save; the audio members already taken from
        // the device manager stay changed.
        deviceAddress = previousAddress;
        throw;
    }
}

void Settings::setAudioDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    audioDeviceOut = setup.outputDeviceName.toStdString();
    audioDeviceIn = setup.inputDeviceName.toStdString();
    sampleRate = setup.sampleRate;
    bufferSize = setup.bufferSize;
    // These are counts of set bits in the channel masks: with channels 0 and 1 enabled, the count
    // is 2.
    outputChannels = setup.outputChannels.countNumberOfSetBits();
    inputChannels = setup.inputChannels.countNumberOfSetBits();
}
