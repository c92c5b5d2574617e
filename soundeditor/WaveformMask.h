#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** Rasterises a waveform's channels into the red/green mask that the waveform styles tint:
    channel 0's coverage in red over channel 1's in green, premultiplied.

    The shapes are the waveform's (a 1.5-pixel line through the points; or mirrored bars
    1.5 pixels wide with 1-pixel outlines along their tops and bottoms; dots of diameter 5
    when zoomed in far), but instead of handing thousands of tiny primitives to the
    general-purpose rasteriser, whose cost grows with the edges sharing a scanline, it
    walks the image column by column: a waveform is a graph over x, so in each of four
    sub-columns per pixel its shapes cover one vertical span, whose exact overlap with each
    pixel row is its coverage. */
class WaveformMask
{
public:
    /** How one channel is drawn. */
    struct ChannelShapes
    {
        const std::vector<juce::Point<float>>* points = nullptr;
        bool bars = false; // mirrored bars with outlines instead of a line
        bool dots = false; // a dot on every point as well
    };

    /** Fills the image (its size in physical pixels) with the coverage of both channels.
        Points are in logical pixels; scale maps them to the image. */
    void draw (juce::Image& image, const ChannelShapes& channel0, const ChannelShapes& channel1, float middleY, float scale);

private:
    static constexpr int subColumns = 4;

    struct Spans
    {
        std::vector<float> top, bottom; // one per sub-column; empty when top >= bottom

        void add (float left, float right, float spanTop, float spanBottom);
        void addStroke (juce::Point<float> from, juce::Point<float> to, float halfThickness);
    };

    static void findSpans (Spans& spans, const ChannelShapes& shapes, float middleY, float scale, int imageWidth);
    static void columnCoverage (const Spans& spans, int column, int firstRow, std::vector<float>& coverage);

    Spans spans0, spans1;
    std::vector<float> column0, column1;
};
