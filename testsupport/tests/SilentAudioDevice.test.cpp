#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestTimeouts.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace kalvor::testsupport;

namespace
{
    /** Notes when the sixteenth block arrives, and whether any input was not silent. */
    struct BlockClock final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const*, int, int samples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numInputs; ++channel)
                for (int i = 0; i < samples; ++i)
                    heardSomething = heardSomething || inputs[channel][i] != 0.0f;

            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (++blocks == 16)
            {
                sixteenth = now;
                done.signal();
            }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 };
        std::atomic<double> sixteenth { 0.0 };
        std::atomic<bool> heardSomething { false };
        juce::WaitableEvent done;
    };
} // namespace

TEST (SilentAudioDevice, OpensByNameAndCallsBackNoFasterThanRealTime)
{
    juce::AudioDeviceManager manager;
    installSilentAudioDevice (manager);

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = silentDeviceName;
    setup.inputDeviceName = silentDeviceName;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);
    setup.sampleRate = 48000.0;
    setup.bufferSize = 512;
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getTypeName(), silentDeviceTypeName);

    BlockClock clock;
    manager.addAudioCallback (&clock);
    ASSERT_TRUE (clock.done.wait ((int) scaledTimeout().count()));
    manager.removeAudioCallback (&clock);

    // The device starts when it is opened; a paced device cannot have delivered sixteen
    // blocks of 512 samples at 48 kHz before fifteen block durations have passed since,
    // however late the callbacks came (one that comes late may be followed by others that
    // catch up, so the time between two received blocks proves nothing). Only the lower
    // bound is checked.
    const auto blockMilliseconds = 512.0 * 1000.0 / 48000.0;
    EXPECT_GE (clock.sixteenth - opened, 15.0 * blockMilliseconds - 1.0);
    EXPECT_FALSE (clock.heardSomething.load());
}
