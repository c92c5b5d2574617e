/*
 * Provides an audio device type with one device that has no hardware behind it. createDevice hands
 * out a SilentAudioDevice. Its open records the channels, rate and block size and sizes the
 * buffers, and start publishes a callback and starts a thread. That thread's run loop calls the
 * callback once per block, on a timetable worked out from the sample rate. callbackLock guards the
 * callback pointer that start, stop and the render thread share, and stop ends the thread before
 * the callback receives audioDeviceStopped.
 */
#include "testsupport/SilentAudioDevice.h"

#include <mutex>

namespace kalvor::testsupport
{
    namespace
    {
        constexpr int channelCount = 8;

        // Names are numbered from 1, so the prefix "Output " gives "Output 1" to "Output 8".
        juce::StringArray channelNames (const char* prefix)
        {
            juce::StringArray names;
            for (int i = 1; i <= channelCount; ++i)
                names.add (prefix + juce::String (i));
            return names;
        }

        class SilentAudioDevice final : public juce::AudioIODevice,
                                        private juce::Thread
        {
        public:
            explicit SilentAudioDevice (const juce::String& deviceName)
                : AudioIODevice (deviceName, silentDeviceTypeName),
                  Thread ("silent audio device")
            {
            }

            ~SilentAudioDevice() override { close(); }

            juce::StringArray getOutputChannelNames() override { return channelNames ("Output "); }
            juce::StringArray getInputChannelNames() override { return channelNames ("Input "); }
            juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
            juce::Array<int> getAvailableBufferSizes() override { return { 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 }; }
            int getDefaultBufferSize() override { return 512; }

            juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double newSampleRate, int newBufferSize) override
            {
                // Reopening an open device first closes it, which stops the thread and detaches
                // any callback.
                close();

                activeInputs = inputChannels;
                // Clears every requested bit from channelCount upward: a request with bits 0 to 9
                // set has highest bit 9, so 9 + 1 - 8 = 2 bits starting at bit 8 are cleared,
                // leaving 8 channels.
                activeInputs.setRange (channelCount, juce::jmax (0, activeInputs.getHighestBit() + 1 - channelCount), false);
                activeOutputs = outputChannels;
                activeOutputs.setRange (channelCount, juce::jmax (0, activeOutputs.getHighestBit() + 1 - channelCount), false);
                // A zero or negative rate or size falls back to 44100 Hz and 512 samples.
                sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
                bufferSize = newBufferSize > 0 ? newBufferSize : getDefaultBufferSize();

                // At least one channel is allocated even when none is active. The input buffer is
                // cleared here and the callback only gets read pointers to it, so every block
                // delivers zeros.
                inputBuffer.setSize (juce::jmax (1, activeInputs.countNumberOfSetBits()), bufferSize);
                inputBuffer.clear();
                outputBuffer.setSize (juce::jmax (1, activeOutputs.countNumberOfSetBits()), bufferSize);
                opened = true;
                return {};
            }

            void close() override
            {
                stop();
                opened = false;
            }

            bool isOpen() override { return opened; }

            void start (juce::AudioIODeviceCallback* newCallback) override
            {
                // Does nothing unless the device is open and a callback is given.
                if (! opened || newCallback == nullptr)
                    return;

                stop();
                // The callback receives audioDeviceAboutToStart before it is published and the
                // thread starts, so no block reaches it unprepared.
                newCallback->audioDeviceAboutToStart (this);
                {
                    const std::scoped_lock lock (callbackLock);
                    callback = newCallback;
                }
                startThread (juce::Thread::Priority::highest);
            }

            void stop() override
            {
                // The thread is stopped, waiting up to 2000 ms, before the callback is taken out.
                // audioDeviceStopped is then called outside the lock, and stopping with no
                // callback attached calls nothing.
                stopThread (2000);

                juce::AudioIODeviceCallback* stopped = nullptr;
                {
                    const std::scoped_lock lock (callbackLock);
                    std::swap (stopped, callback);
                }

                if (stopped != nullptr)
                    stopped->audioDeviceStopped();
            }

            bool isPlaying() override { return isThreadRunning(); }
            juce::String getLastError() override { return {}; }
            int getCurrentBufferSizeSamples() override { return bufferSize; }
            double getCurrentSampleRate() override { return sampleRate; }
            int getCurrentBitDepth() override { return 32; }
            juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
            juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
            int getOutputLatencyInSamples() override { return 0; }
            int getInputLatencyInSamples() override { return 0; }

        private:
            void run() override
            {
                // For 512 samples at 44100 Hz a block lasts about 11.61 ms.
                const auto blockMilliseconds = 1000.0 * bufferSize / sampleRate;
                auto origin = juce::Time::getMillisecondCounterHiRes();
                juce::int64 blocks = 0;

                while (! threadShouldExit())
                {
                    // Each block's due time is counted from origin rather than from the previous
                    // block, so rounding in the waits does not add up to drift.
                    const auto due = origin + static_cast<double> (blocks) * blockMilliseconds;
                    const auto now = juce::Time::getMillisecondCounterHiRes();

                    // A block less than half a millisecond early is rendered at once. An earlier
                    // one waits at least 1 ms, and then the loop checks the time again.
                    if (due > now + 0.5)
                    {
                        wait (juce::jmax (1, static_cast<int> (due - now)));
                        continue;
                    }

                    // A stalled machine does not get a burst of catch-up blocks afterwards.
                    if (now - due > 100.0)
                    {
                        // After a stall of over 100 ms the timetable restarts from now; with 11.61
                        // ms blocks, a 300 ms stall would otherwise be followed by about 25 blocks
                        // in a row.
                        origin = now;
                        blocks = 0;
                    }

                    renderBlock();
                    ++blocks;
                }
            }

            // Output is cleared before each call, so channels the callback leaves alone are
            // silent. The lock keeps stop from swapping the callback out in the middle of a call.
            void renderBlock()
            {
                outputBuffer.clear();
                const std::scoped_lock lock (callbackLock);

                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext (inputBuffer.getArrayOfReadPointers(),
                                                                activeInputs.countNumberOfSetBits(),
                                                                outputBuffer.getArrayOfWritePointers(),
                                                                activeOutputs.countNumberOfSetBits(),
                                                                bufferSize,
                                                                {});
            }

            std::mutex callbackLock;
            juce::AudioIODeviceCallback* callback = nullptr;
            juce::AudioBuffer<float> inputBuffer, outputBuffer;
            juce::BigInteger activeInputs, activeOutputs;
            double sampleRate = 44100.0;
            int bufferSize = 512;
            bool opened = false;
        };

        class SilentAudioDeviceType final : public juce::AudioIODeviceType
        {
        public:
            SilentAudioDeviceType() : AudioIODeviceType (silentDeviceTypeName) {}

            void scanForDevices() override {}
            juce::StringArray getDeviceNames (bool) const override { return { silentDeviceName }; }
            int getDefaultDeviceIndex (bool) const override { return 0; }
            int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
            {
                // Any device with the silent name is at index 0, for inputs and outputs alike.
                return device != nullptr && device->getName() == silentDeviceName ? 0 : -1;
            }
            bool hasSeparateInputsAndOutputs() const override { return true; }

            juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
            {
                // Returns nullptr when either name names another device or when both names are
                // empty. One empty name paired with the silent name is accepted.
                for (const auto& name : { outputDeviceName, inputDeviceName })
                    if (name.isNotEmpty() && name != silentDeviceName)
                        return nullptr;

                if (outputDeviceName.isEmpty() && inputDeviceName.isEmpty())
                    return nullptr;

                return new SilentAudioDevice (silentDeviceName);
            }
        };
    } // namespace

    std::unique_ptr<juce::AudioIODeviceType> makeSilentAudioDeviceType()
    {
        return std::make_unique<SilentAudioDeviceType>();
    }

    // The manager takes ownership of the new device type.
    void installSilentAudioDevice (juce::AudioDeviceManager& manager)
    {
        manager.addAudioDeviceType (makeSilentAudioDeviceType());
    }
} // namespace kalvor::testsupport
