#pragma once

#include <cstdint>
#include <juce_audio_devices/juce_audio_devices.h>
#include <rapidjson/document.h>
#include <string>
#include <vector>

/** Checks the audio members of a settings document: "audioDevice", "audioDeviceOut" and
    "audioDeviceIn" strings, "outputChannels" and "inputChannels" positive integers when
    present, and the required positive integers "sampleRate", "bufferSize" and
    "alsaPeriods". The first failing member throws its std::runtime_error. */
void validateAudioConfig (const rapidjson::Value& document);

/** Reads an integer member that has passed the positive-integer rule as a 32-bit value.
    A number too large for 32 bits throws std::runtime_error instead of being cut. */
std::int32_t readInt32Member (const rapidjson::Value& object, const char* name);

/** The application's one audio device manager and the device parameters last applied to
    it. Settings owns it; the audio settings dialog, the preview players and the capture
    pages use its device manager directly. Runs on the message thread.

    The manager is never opened with default devices: a device is opened only by open()
    or by the choices made in the audio settings dialog.
*/
class AudioDevice
{
public:
    AudioDevice() = default;

    /** Lists every device type with its output device names in the log, and returns the
        output device names of all types. */
    std::vector<std::string> logDevices();

    /** Validates the settings document, takes the device names and numbers from it and
        opens the device. Throws std::runtime_error with the user-facing sentence. */
    void configure (const rapidjson::Value& document);

    /** Applies the devices and parameters to the manager, as the chosen device. Names are
        UTF-8; an empty name leaves that side of the manager's set-up as it was. Throws
        std::runtime_error "could not init audio device: {}" with the framework's text. */
    void open (const std::string& inputName,
               const std::string& outputName,
               std::int32_t newBufferSize,
               std::int32_t newInputChannels,
               std::int32_t newOutputChannels,
               double newSampleRate,
               std::int32_t newAlsaPeriods);

    juce::AudioDeviceManager deviceManager;
    std::string outputDeviceName;
    std::string inputDeviceName;
    std::int32_t bufferSize = 0;
    double sampleRate = 0.0;
    std::int32_t alsaPeriods = 0; // kept and logged; no device of this platform uses it
    std::int32_t outputChannels = 0;
    std::int32_t inputChannels = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDevice)
};
