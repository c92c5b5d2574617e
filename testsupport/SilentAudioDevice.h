#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

namespace kalvor::testsupport
{
    /** The name of the silent device, listed both for output and for input. */
    inline constexpr const char* silentDeviceName = "Silent test device";

    /** The name of the device type that offers it. */
    inline constexpr const char* silentDeviceTypeName = "Silent test devices";

    /** A device type with one silent device: 8 input channels that deliver zeros and 8
        output channels that go nowhere, at 44100, 48000, 88200 or 96000 Hz, with buffers
        of 16 to 4096 samples. Its own thread calls the audio callback one block at a time
        at the pace of the sample rate, as a sound card would, so tests can play, meter
        and capture in real time on machines without audio hardware. */
    std::unique_ptr<juce::AudioIODeviceType> makeSilentAudioDeviceType();

    /** Gives the manager the silent device type. Call it before anything makes the
        manager scan for devices: the silent type is then its only and current type, so
        the manager opens "Silent test device" by name through its ordinary set-up calls. */
    void installSilentAudioDevice (juce::AudioDeviceManager& manager);
} // namespace kalvor::testsupport
