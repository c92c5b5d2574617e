#pragma once

#include "soundeditor/WaveformListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The time ruler above the track rows: labelled major ticks in milliseconds or seconds,
    unlabelled minor ticks and, zoomed in far enough, one tick per sample. It follows the
    visible range the waveforms report. Message thread only. */
class TimelineComponent : public juce::Component,
                          public WaveformListener
{
public:
    TimelineComponent();

    /** Keeps the range the waveforms show (start and length never below 0 and 1 ms) and repaints. */
    void visibleRangeChanged (double start, double length, double totalLength, double sampleRate) override;

    /** Back to no sound: start 0, length 1 s, total 0, no sample rate; repaints. */
    void reset();

    /** A tick label: time in seconds written to suit the distance between labels, in
        seconds ("100 ms", "0.227 ms", "1.5 s", "2 s"). */
    static juce::String formatTime (double seconds, double labelStepSeconds);

    void paint (juce::Graphics& g) override;

    /** Visible start in seconds. */
    double getVisibleStart() const noexcept { return start; }
    /** Visible length in seconds. */
    double getVisibleLength() const noexcept { return length; }
    /** The sound's length in seconds. */
    double getTotalLength() const noexcept { return total; }
    /** The sound's sample rate. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** Samples between labels for a ruler of this width over this range (0 when no labels
        can be drawn). */
    static juce::int64 labelStepInSamples (double width, double visibleLength, double sampleRate);

private:
    double start = 0.0;
    double length = 1.0;
    double total = 0.0;
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineComponent)
};
