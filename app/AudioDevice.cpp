/*
 * Reads the audio part of a settings document and opens the device manager with it. configure()
 * checks the members against the rule table, stores the names and numbers, and passes them to
 * open(). open() copies the manager's current set-up, overwrites only the sides that have a name,
 * and applies the result. logDevices() stands apart and only reports what the manager can see.
 * Every method asserts the message thread, and every failure leaves as std::runtime_error.
 */
#include "app/AudioDevice.h"

#include "app/JsonValidation.h"
#include "app/Logging.h"
#include "app/Utf8Text.h"

#include <array>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>

namespace
{
    // Each rule gives a type, whether the member is required, and its name. The three device names
    // and both channel counts may be absent; the other three must be present.
    constexpr std::array<JsonMemberRule, 8> audioRules { {
        { JsonType::String, false, "audioDevice" },
        { JsonType::String, false, "audioDeviceOut" },
        { JsonType::String, false, "audioDeviceIn" },
        { JsonType::PositiveInteger, false, "outputChannels" },
        { JsonType::PositiveInteger, false, "inputChannels" },
        { JsonType::PositiveInteger, true, "sampleRate" },
        { JsonType::PositiveInteger, true, "bufferSize" },
        { JsonType::PositiveInteger, true, "alsaPeriods" },
    } };

    // Sets bits 0 to count-1 and nothing else, so 4 enables the first four channels. Zero or a
    // negative count leaves every channel off.
    void enableFirstChannels (juce::BigInteger& channels, std::int32_t count)
    {
        channels.clear();
        if (count > 0)
            channels.setRange (0, count, true);
    }
} // namespace

void validateAudioConfig (const rapidjson::Value& document)
{
    validateJsonMembers (document, audioRules, "");
}

std::int32_t readInt32Member (const rapidjson::Value& object, const char* name)
{
    const auto& value = object[name];

    // A positive number beyond the 32-bit range, such as 3000000000, is not IsInt and throws here
    // instead of wrapping.
    if (! value.IsInt())
        throw std::runtime_error (fmt::format (" {}: must be at most {}", name, std::numeric_limits<std::int32_t>::max()));

    return value.GetInt();
}

std::vector<std::string> AudioDevice::logDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<std::string> outputNames;
    studiolog::info ("audio devices available:");

    for (auto* type : deviceManager.getAvailableDeviceTypes()) // scans once, when first asked
    {
        studiolog::info ("- device type: {}", type->getTypeName().toStdString());

        // Passing false asks for output device names, so input names are not collected.
        for (const auto& name : type->getDeviceNames (false))
        {
            outputNames.push_back (name.toStdString());
            studiolog::info ("-- device name: {}", name.toStdString());
        }
    }

    return outputNames;
}

void AudioDevice::configure (const rapidjson::Value& document)
{
    JUCE_ASSERT_MESSAGE_THREAD
    validateAudioConfig (document);

    if (document.HasMember ("audioDevice"))
        outputDeviceName = document["audioDevice"].GetString();
    // This is checked after "audioDevice", so when both members are present "audioDeviceOut" wins.
    if (document.HasMember ("audioDeviceOut"))
        outputDeviceName = document["audioDeviceOut"].GetString();
    if (document.HasMember ("audioDeviceIn"))
        inputDeviceName = document["audioDeviceIn"].GetString();

    // Names kept from an earlier configure() count here too, since only members that are present
    // overwrite them.
    if (inputDeviceName.empty() && outputDeviceName.empty())
        throw std::runtime_error ("audioDeviceIn and audioDeviceOut can't be both empty");

    if (document.HasMember ("inputChannels"))
        inputChannels = readInt32Member (document, "inputChannels");
    if (document.HasMember ("outputChannels"))
        outputChannels = readInt32Member (document, "outputChannels");

    // As with the names, counts kept from an earlier call take part in this check.
    if (inputChannels == 0 && outputChannels == 0)
        throw std::runtime_error ("output and input channels can't be both set to zero");

    bufferSize = readInt32Member (document, "bufferSize");
    // The rate is read as unsigned and widened to double, because the set-up stores it as a
    // double.
    sampleRate = static_cast<double> (document["sampleRate"].GetUint());
    alsaPeriods = readInt32Member (document, "alsaPeriods");

    open (inputDeviceName, outputDeviceName, bufferSize, inputChannels, outputChannels, sampleRate, alsaPeriods);
}

void AudioDevice::open (const std::string& inputName,
                        const std::string& outputName,
                        std::int32_t newBufferSize,
                        std::int32_t newInputChannels,
                        std::int32_t newOutputChannels,
                        double newSampleRate,
                        std::int32_t newAlsaPeriods)
{
    JUCE_ASSERT_MESSAGE_THREAD
    studiolog::info ("trying to set: in: {} out: {} buffer: {} input channels: {} output channels: {} sample rate: {} alsa periods: {}",
                     inputName,
                     outputName,
                     newBufferSize,
                     newInputChannels,
                     newOutputChannels,
                     newSampleRate,
                     newAlsaPeriods);

    deviceManager.getAvailableDeviceTypes(); // scans once, when first asked
    auto setup = deviceManager.getAudioDeviceSetup();

    if (! inputName.empty())
    {
        setup.inputDeviceName = kalvor::studio::juceText (inputName);
        // Turning off the default channels makes the manager use the explicit mask set on the next
        // line.
        setup.useDefaultInputChannels = false;
        enableFirstChannels (setup.inputChannels, newInputChannels);
    }

    if (! outputName.empty())
    {
        setup.outputDeviceName = kalvor::studio::juceText (outputName);
        setup.useDefaultOutputChannels = false;
        enableFirstChannels (setup.outputChannels, newOutputChannels);
    }

    // Rate and buffer size are applied even when both names are empty; then only these two change.
    setup.sampleRate = newSampleRate;
    setup.bufferSize = newBufferSize;

    // The second argument applies the set-up as the chosen device. An empty returned string means
    // success; any other text is the framework's reason.
    if (const auto error = deviceManager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
        throw std::runtime_error (fmt::format ("could not init audio device: {}", error.toStdString()));
}
