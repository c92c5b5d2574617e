#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the sound editor's waveforms keep each other, the time ruler and the page in step:
    every waveform hears what the others received (clicks, wheel moves, keys, cursor moves)
    and tells everyone its visible range. Every operation has an empty default, so a
    listener overrides only what it needs. Nobody deletes through this interface. */
class WaveformListener
{
public:
    /** A level in dB to show. */
    virtual void levelChanged (float /*levelDb*/) {}

    /** A wheel move in another waveform. */
    virtual void wheelMoved (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

    /** A click in another waveform. */
    virtual void waveformClicked (const juce::MouseEvent&) {}

    /** A key pressed in another waveform. */
    virtual void keyPressedInWaveform (const juce::KeyPress&) {}

    /** The detected-hit cursor moved to this time in seconds. */
    virtual void cursorMoved (double /*seconds*/) {}

    /** Preview this chop (by chop index). */
    virtual void previewChop (int /*chopIndex*/) {}

    /** Zoom the time axis in or out. */
    virtual void zoomHorizontally (bool /*zoomIn*/) {}

    /** Zoom the amplitude in or out. */
    virtual void zoomVertically (bool /*zoomIn*/) {}

    /** Unused hook kept in the interface's order. */
    virtual void reservedHook() {}

    /** The visible range changed: start and length in seconds, the sound's total length in
        seconds and its sample rate. */
    virtual void visibleRangeChanged (double /*start*/, double /*length*/, double /*totalLength*/, double /*sampleRate*/) {}

protected:
    ~WaveformListener() = default;
};
