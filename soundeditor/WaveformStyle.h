#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours and legend font a waveform is drawn with. A waveform view draws the parts of
    its track inside active chops in one style and the rest in the other. */
struct WaveformStyle
{
    /** Left (or only) channel. */
    juce::Colour channel0;
    /** Right channel. */
    juce::Colour channel1;
    /** Centre line and frame. */
    juce::Colour centreLine;
    /** Box behind the "L"/"R" legend. */
    juce::Colour legendBackground;
    /** Legend letters. */
    juce::Colour legendText;
    /** Legend font. */
    juce::Font legendFont;

    /** The style of the audio outside the active chops. */
    static WaveformStyle outsideActiveChops();

    /** The style of the audio inside the active chops. */
    static WaveformStyle insideActiveChops();

    bool operator== (const WaveformStyle& other) const
    {
        return channel0 == other.channel0 && channel1 == other.channel1 && centreLine == other.centreLine
               && legendBackground == other.legendBackground && legendText == other.legendText
               && legendFont == other.legendFont;
    }

    bool operator!= (const WaveformStyle& other) const { return ! operator== (other); }
};
