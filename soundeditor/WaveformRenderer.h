#pragma once

#include "soundeditor/HitDetector.h"
#include "soundeditor/PeakPyramid.h"
#include "soundeditor/WaveformMask.h"
#include "soundeditor/WaveformStyle.h"

#include <array>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <optional>
#include <vector>

/** The drawing state of one waveform view: its track's audio (weakly held), the track's
    hit detector, a peak pyramid of the audio and one cached image per style.

    Geometry (one list of points per channel) is rebuilt only when the size, the display
    scale, the visible range or the vertical zoom change; a style's image only when its own
    key changes, so ordinary repaints copy cached images. When both channel colours of a
    style are opaque the channels are rasterised once into a red/green mask that every
    such style tints in one pass. Message thread only. */
class WaveformRenderer
{
public:
    /** The two styles a view draws with: outside and inside the active chops. */
    static constexpr int numStyles = 2;

    /** Counts of the rebuilds done so far, to check the caches. */
    struct CacheStatistics
    {
        int pointListBuilds = 0;
        int maskDraws = 0;
        std::array<int, numStyles> imageBuilds {};
    };

    WaveformRenderer();

    /** Takes a track's audio: restarts the hit detector and the peak pyramid and drops
        every cache. The buffer is held weakly; it may be null. */
    void setSource (std::shared_ptr<juce::AudioBuffer<float>> buffer, float sampleRate);

    /** Sets the colours and font of style 0 or 1. */
    void setStyle (int styleIndex, const WaveformStyle& style);

    /** The colours and font of style 0 or 1. */
    const WaveformStyle& getStyle (int styleIndex) const;

    /** Sets the y of the centre line (the view keeps it at half its height). */
    void setMiddleY (double y) noexcept { middleY = y; }

    /** Draws the audio between start and start + length seconds into the bounds, in style 0
        or 1, from the caches where they are still valid. */
    void draw (juce::Graphics& g, juce::Rectangle<int> bounds, double start, double length, double verticalZoom, int styleIndex);

    /** Rebuilds the point lists for this geometry unless they were built for it already;
        draw() calls it first. */
    void updatePointLists (juce::Rectangle<int> bounds, float scale, double start, double length, double verticalZoom);

    /** The track's hit detector. */
    HitDetector& getHitDetector() noexcept { return hitDetector; }

    /** HitDetector::getHits of the track's detector. */
    const std::vector<int>& getHits() { return hitDetector.getHits(); }

    /** HitDetector::findHitAtOrBefore of the track's detector. */
    void findHitAtOrBefore (int position) { hitDetector.findHitAtOrBefore (position); }

    /** HitDetector::previousHit of the track's detector. */
    std::optional<int> previousHit() { return hitDetector.previousHit(); }

    /** HitDetector::nextHit of the track's detector. */
    std::optional<int> nextHit() { return hitDetector.nextHit(); }

    /** The peak pyramid of the current source. */
    const PeakPyramid& getPeakPyramid() const noexcept { return peakPyramid; }

    /** The points of one channel as last built (x in pixels of the bounds, y from the top). */
    const std::vector<juce::Point<float>>& getChannelPoints (int channel) const;

    /** Length of the source in seconds (0 without a positive sample rate). */
    double getLengthInSeconds() const noexcept { return lengthInSeconds; }

    /** Length of the source in samples. */
    int getLengthInSamples() const noexcept { return lengthInSamples; }

    /** How often each cache has been rebuilt. */
    const CacheStatistics& getCacheStatistics() const noexcept { return statistics; }

private:
    struct GeometryKey
    {
        int width = 0;
        int height = 0;
        int channels = 0;
        float scale = 1.0f;
        double start = 0.0;
        double length = 0.0;
        double verticalZoom = 0.0;

        bool operator== (const GeometryKey&) const = default;
    };

    struct StyleImage
    {
        juce::Image image;
        GeometryKey key;
        WaveformStyle style;
        bool valid = false;
    };

    void buildChannelPoints (const juce::AudioBuffer<float>& buffer, int channel, double start, double length, double verticalZoom, int width, int height);
    float valueToY (float value, int height, double verticalZoom) const;
    void renderStyleImage (StyleImage& cache, const WaveformStyle& style);
    void drawMask (int imageWidth, int imageHeight);
    static void tintMaskInto (juce::Image& target, const juce::Image& mask, const WaveformStyle& style);
    void drawChannels (juce::Graphics& g, juce::Colour channel0, juce::Colour channel1) const;
    void drawOverlay (juce::Graphics& g, const WaveformStyle& style) const;
    static void strokePolyline (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float thickness);

    // Segments or bars handed to the rasteriser at a time.
    static constexpr int piecePoints = 32;
    double samplesPerPixel() const;

    std::weak_ptr<juce::AudioBuffer<float>> source;
    HitDetector hitDetector;
    PeakPyramid peakPyramid;
    std::array<StyleImage, numStyles> styleImages;
    std::array<WaveformStyle, numStyles> styles;
    GeometryKey geometryKey;
    bool geometryValid = false;
    std::array<std::vector<juce::Point<float>>, 2> channelPoints;
    std::vector<int> rangeEdges;
    std::vector<float> rangePeaks;
    WaveformMask maskRasteriser;
    juce::Image maskImage;
    bool maskDrawn = false;
    double sampleRate = 0.0;
    double middleY = 0.0;
    double lengthInSeconds = 0.0;
    int lengthInSamples = 0;
    CacheStatistics statistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformRenderer)
};
