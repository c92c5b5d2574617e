/*
 * Tests AudioDevice, which validates a settings JSON document and opens a device through its
 * juce::AudioDeviceManager. Most tests install a silent device type on the manager; one uses the
 * platform's own device types instead. Each then configures from a document and checks the opened
 * device, the fields kept on AudioDevice and the log lines that logDevices writes. A callback that
 * counts delivered blocks shows that audio flows with the configured channel count and block size.
 */
#include "app/AudioDevice.h"

#include "app/LogHistory.h"
#include "testsupport/Exceptions.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestTimeouts.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

using kalvor::testsupport::messageOf;

using kalvor::testsupport::installSilentAudioDevice;
using kalvor::testsupport::silentDeviceName;

namespace
{
    // A parse error is reported as a non-fatal failure naming the text. The document is still
    // returned, so the caller's own check fails afterwards.
    rapidjson::Document parse (const char* json)
    {
        rapidjson::Document document;
        document.Parse (json);
        EXPECT_FALSE (document.HasParseError()) << json;
        return document;
    }

    /** Counts the blocks the device delivers and remembers their shape. */
    struct BlockCounter final : juce::AudioIODeviceCallback
    {
        // Runs on the audio thread, hence the atomic fields. The pre-increment equals 4 exactly
        // once, so the event is signalled once.
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int outputs, int samples, const juce::AudioIODeviceCallbackContext&) override
        {
            outputChannels = outputs;
            blockSize = samples;
            if (++blocks == 4)
                fourBlocks.signal();
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 }, outputChannels { 0 }, blockSize { 0 };
        juce::WaitableEvent fourBlocks;
    };
} // namespace

TEST (ValidateAudioConfig, EachMemberRuleFailsWithItsMessage)
{
    struct Case
    {
        const char* document;
        const char* message;
    };

    // The messages are compared exactly, including the leading space. The missing-member messages
    // quote the name with escaped quotes.
    const Case cases[] = {
        { R"({"audioDevice": 5, "sampleRate": 1, "bufferSize": 1, "alsaPeriods": 1})", " audioDevice: must be a string" },
        { R"({"audioDeviceOut": true, "sampleRate": 1, "bufferSize": 1, "alsaPeriods": 1})", " audioDeviceOut: must be a string" },
        { R"({"audioDeviceIn": [], "sampleRate": 1, "bufferSize": 1, "alsaPeriods": 1})", " audioDeviceIn: must be a string" },
        { R"({"outputChannels": -2, "sampleRate": 1, "bufferSize": 1, "alsaPeriods": 1})", " outputChannels: must be a positive integer" },
        { R"({"inputChannels": 1.5, "sampleRate": 1, "bufferSize": 1, "alsaPeriods": 1})", " inputChannels: must be a positive integer" },
        { R"({"sampleRate": 48000.0, "bufferSize": 1, "alsaPeriods": 1})", " sampleRate: must be a positive integer" },
        { R"({"sampleRate": 48000, "bufferSize": "64", "alsaPeriods": 1})", " bufferSize: must be a positive integer" },
        { R"({"sampleRate": 48000, "bufferSize": 64, "alsaPeriods": null})", " alsaPeriods: must be a positive integer" },
        { R"({"bufferSize": 64, "alsaPeriods": 4})", R"( \"sampleRate\" not found)" },
        { R"({"sampleRate": 48000, "alsaPeriods": 4})", R"( \"bufferSize\" not found)" },
        { R"({"sampleRate": 48000, "bufferSize": 64})", R"( \"alsaPeriods\" not found)" },
        { R"({"audioDevice": 1, "sampleRate": 48000.5})", " audioDevice: must be a string" }, // rules apply in order
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document);
        const auto document = parse (c.document);
        EXPECT_EQ (messageOf ([&]
                              { validateAudioConfig (document); }),
                   c.message);
    }

    // Only sampleRate, bufferSize and alsaPeriods are required; the device names and channel
    // counts may be absent.
    EXPECT_NO_THROW (validateAudioConfig (parse (R"({"sampleRate": 44100, "bufferSize": 64, "alsaPeriods": 4})")));
}

TEST (AudioDevice, RefusesDocumentsThatNameNoDeviceOrNoChannels)
{
    AudioDevice device;
    installSilentAudioDevice (device.deviceManager);

    // Two empty device names are refused before any device is looked up.
    EXPECT_EQ (messageOf ([&]
                          { device.configure (parse (R"({"audioDeviceIn": "", "audioDeviceOut": "", "outputChannels": 2, "sampleRate": 44100, "bufferSize": 64, "alsaPeriods": 4})")); }),
               "audioDeviceIn and audioDeviceOut can't be both empty");

    // The document gives no channel counts, so both count as zero and the document is refused.
    EXPECT_EQ (messageOf ([&]
                          { device.configure (parse (R"({"audioDeviceOut": "Silent test device", "sampleRate": 44100, "bufferSize": 64, "alsaPeriods": 4})")); }),
               "output and input channels can't be both set to zero");

    EXPECT_EQ (messageOf ([&]
                          { device.configure (parse (R"({"audioDeviceOut": "No Such Card", "outputChannels": 2, "sampleRate": 44100, "bufferSize": 64, "alsaPeriods": 4})")); }),
               "could not init audio device: No such device: No Such Card");
    // After the failed open, no device is current on the manager.
    EXPECT_EQ (device.outputDeviceName, "No Such Card"); // the fields keep what the document said
    EXPECT_EQ (device.deviceManager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioDevice, OpensTheSilentDeviceFromASettingsDocument)
{
    AudioDevice device;
    installSilentAudioDevice (device.deviceManager);

    device.configure (parse (R"({"audioDevice": "Old Card", "audioDeviceOut": "Silent test device", "audioDeviceIn": "",
                                 "outputChannels": 2, "sampleRate": 48000, "bufferSize": 128, "alsaPeriods": 3})"));

    auto* opened = device.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (opened, nullptr);
    // Both "audioDevice" and "audioDeviceOut" are given, yet the silent device opens, not "Old
    // Card".
    EXPECT_EQ (opened->getName(), silentDeviceName); // "audioDeviceOut" wins over "audioDevice"
    EXPECT_DOUBLE_EQ (opened->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (opened->getCurrentBufferSizeSamples(), 128);
    // outputChannels 2 turns on the first two outputs, so the mask is binary 11.
    EXPECT_EQ (opened->getActiveOutputChannels().toInteger(), 0b11);
    EXPECT_EQ (opened->getActiveInputChannels().toInteger(), 0);
    EXPECT_TRUE (device.deviceManager.getAudioDeviceSetup().inputDeviceName.isEmpty()); // input side left alone

    EXPECT_EQ (device.outputDeviceName, silentDeviceName);
    EXPECT_EQ (device.inputDeviceName, "");
    EXPECT_EQ (device.bufferSize, 128);
    EXPECT_DOUBLE_EQ (device.sampleRate, 48000.0);
    EXPECT_EQ (device.outputChannels, 2);
    EXPECT_EQ (device.alsaPeriods, 3);

    BlockCounter counter;
    device.deviceManager.addAudioCallback (&counter);
    // The callback is removed before its shape is read, so the audio thread writes no more while
    // it is checked.
    EXPECT_TRUE (counter.fourBlocks.wait ((int) kalvor::testsupport::scaledTimeout().count()));
    device.deviceManager.removeAudioCallback (&counter);
    EXPECT_EQ (counter.outputChannels.load(), 2);
    EXPECT_EQ (counter.blockSize.load(), 128);
}

TEST (AudioDevice, OpensTheSilentAlsaDeviceThroughTheFrameworksOwnDeviceType)
{
    // The platform's ALSA type must list a device under the silent device's name.
    AudioDevice device; // no device type of ours: the manager makes its platform types

    const auto names = device.logDevices();
    ASSERT_NE (std::find (names.begin(), names.end(), silentDeviceName), names.end());

    device.configure (parse (R"({"audioDeviceOut": "Silent test device", "outputChannels": 2, "sampleRate": 44100, "bufferSize": 256, "alsaPeriods": 4})"));
    auto* opened = device.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getTypeName(), "ALSA");
    EXPECT_EQ (opened->getName(), silentDeviceName);
    EXPECT_EQ (opened->getActiveOutputChannels().countNumberOfSetBits(), 2);

    device.deviceManager.closeAudioDevice(); // the null device runs flat out: do not leave it on
}

TEST (AudioDevice, LogsEachDeviceTypeWithItsOutputDevices)
{
    AudioDevice device;
    installSilentAudioDevice (device.deviceManager);

    // logDevices returns the names of the output devices it logged, here only the silent one.
    EXPECT_EQ (device.logDevices(), std::vector<std::string> { silentDeviceName });

    const auto lines = LogHistory::getInstance().snapshot();
    const std::vector<std::string> expected { "[info]: audio devices available:",
                                              "[info]: - device type: Silent test devices",
                                              "[info]: -- device name: Silent test device" };
    ASSERT_GE (lines.size(), expected.size());
    // Earlier tests may have logged as well, so only the last three lines of the history are
    // compared.
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), lines.end() - static_cast<std::ptrdiff_t> (expected.size())));
}
