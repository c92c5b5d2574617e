#pragma once

// Helpers of the test instrument's own tests: a prepared instance and MIDI timelines.

#include "testsupport/TestInstrument.h"

#include <initializer_list>
#include <tuple>

namespace kalvor::testinstrument::tests
{
    inline constexpr double rate = 48000.0;

    // Where each bus's first channel sits with every bus enabled.
    inline constexpr int mainLeft = 0, mainRight = 1, kickChannel = 2, snareLeft = 3, snareRight = 4, unnamedChannel = 5, ambienceFirst = 6;

    /** The instrument prepared offline at 48 kHz, with "Ambience" enabled when asked. */
    std::unique_ptr<juce::AudioPluginInstance> preparedInstrument (int blockSize = 512, bool enableAmbience = true);

    /** Note-ons on channel 1 at {position, note, velocity}, each with its note-off noteLength later. */
    juce::MidiBuffer notes (std::initializer_list<std::tuple<int, int, int>> hits, int noteLength = 100);

    /** The first sample from which a channel stays exactly 0 to its end. */
    int silentFrom (const juce::AudioBuffer<float>& audio, int channel);

    /** The largest magnitude of a channel over [start, end), end -1 meaning the buffer's end. */
    float peakOf (const juce::AudioBuffer<float>& audio, int channel, int start = 0, int end = -1);
} // namespace kalvor::testinstrument::tests
