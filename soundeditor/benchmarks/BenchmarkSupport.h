#pragma once

#include "testsupport/SyntheticAudio.h"

#include <chrono>
#include <ctime>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace benchsupport
{
    constexpr double sampleRate = 48000.0;

    /** JUCE's GUI side (fonts, images) for the whole benchmark program. It is never shut
        down: at exit, static destruction would run the shutdown after JUCE's own statics. */
    inline void initialiseJuce()
    {
        static const bool initialised = []
        {
            juce::initialiseJuce_GUI();
            return true;
        }();
        juce::ignoreUnused (initialised);
    }

    /** A ten-minute 48 kHz stereo recording of drum hits, made once. */
    inline const std::shared_ptr<juce::AudioBuffer<float>>& tenMinuteTrack()
    {
        static const auto buffer = kalvor::testsupport::makeDrumHitsBuffer (2, static_cast<int> (sampleRate * 600), sampleRate, 2.0);
        return buffer;
    }

    /** The plain pass that bounds the cost of any whole-track scan: the absolute peak of
        every channel, read once. */
    inline float absolutePeak (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
        return peak;
    }

    using Clock = std::chrono::steady_clock;

    inline double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** CPU seconds this thread has spent so far. */
    inline double threadCpuSeconds()
    {
        timespec time {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) * 1.0e-9;
    }
} // namespace benchsupport
