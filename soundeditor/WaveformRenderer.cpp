/*
 * Draws one waveform view from cached data. updatePointLists turns the visible stretch of audio
 * into one point per pixel, from the peak pyramid, or one per sample, and keeps them while the
 * GeometryKey is unchanged. draw then takes the style's cached image and rebuilds it only when its
 * key or style differs, either by tinting a shared red/green mask drawn by WaveformMask or, for
 * non-opaque colours or fewer samples than pixels, by stroking the points with juce::Graphics. The
 * legend, centre line and border go on top, and the statistics count each rebuild.
 */
#include "soundeditor/WaveformRenderer.h"

#include "soundeditor/MaskTint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // Mask colours: each channel's coverage lands in its own colour component.
    const juce::Colour maskChannel0 { 0xffff0000 };
    const juce::Colour maskChannel1 { 0xff00ff00 };

    // Keeps an image of the right size, cleared only when asked, so callers that overwrite every
    // pixel skip the clear; any other size gets a new cleared ARGB image.
    juce::Image reuseOrMakeImage (juce::Image image, int width, int height, bool clear)
    {
        if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        {
            if (clear)
                image.clear (image.getBounds());

            return image;
        }

        return juce::Image (juce::Image::ARGB, width, height, true);
    }
} // namespace

WaveformRenderer::WaveformRenderer()
{
    // Index 0 starts with the outside-chops colours and index 1 with the inside ones.
    styles[0] = WaveformStyle::outsideActiveChops();
    styles[1] = WaveformStyle::insideActiveChops();
}

void WaveformRenderer::setSource (std::shared_ptr<juce::AudioBuffer<float>> buffer, float newSampleRate)
{
    // Everything derived from the old audio is dropped, mask and point lists included;
    // geometryValid false forces the next draw to rebuild points even when its key matches.
    // Without a positive sample rate the length in seconds is 0.
    sampleRate = newSampleRate;
    source = buffer;
    lengthInSamples = buffer != nullptr ? buffer->getNumSamples() : 0;
    lengthInSeconds = sampleRate > 0.0 ? lengthInSamples / sampleRate : 0.0;
    hitDetector.setSource (buffer, sampleRate);

    if (buffer != nullptr)
        peakPyramid.build (*buffer);
    else
        peakPyramid.clear();

    maskImage = {};
    maskDrawn = false;

    for (auto& cache : styleImages)
        cache = {};

    for (auto& points : channelPoints)
        points.clear();

    geometryValid = false;
}

void WaveformRenderer::setStyle (int styleIndex, const WaveformStyle& style)
{
    jassert (styleIndex >= 0 && styleIndex < numStyles);
    // Out-of-range indices assert in debug builds and are clamped to the nearest style otherwise.
    // No cache is invalidated here: draw compares each cached style with the current one.
    styles[static_cast<size_t> (std::clamp (styleIndex, 0, numStyles - 1))] = style;
}

const WaveformStyle& WaveformRenderer::getStyle (int styleIndex) const
{
    return styles[static_cast<size_t> (std::clamp (styleIndex, 0, numStyles - 1))];
}

const std::vector<juce::Point<float>>& WaveformRenderer::getChannelPoints (int channel) const
{
    // A channel below 0 reads channel 0 and one above 1 reads channel 1.
    return channelPoints[static_cast<size_t> (std::clamp (channel, 0, 1))];
}

void WaveformRenderer::draw (juce::Graphics& g, juce::Rectangle<int> bounds, double start, double length, double verticalZoom, int styleIndex)
{
    // Nothing is built when the view is empty or lies outside the clip.
    if (bounds.isEmpty() || ! g.getClipBounds().intersects (bounds))
        return;

    // The scale is at least 1, so the cached images are never smaller than the logical bounds.
    updatePointLists (bounds, std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()), start, length, verticalZoom);

    const auto index = static_cast<size_t> (std::clamp (styleIndex, 0, numStyles - 1));
    auto& cache = styleImages[index];

    // An image is rebuilt when never built, when the geometry changed since, or when setStyle
    // changed its style.
    if (! cache.valid || cache.key != geometryKey || cache.style != styles[index])
    {
        renderStyleImage (cache, styles[index]);
        ++statistics.imageBuilds[index];
    }

    // The saved state restores the caller's opacity after the image is drawn fully opaque,
    // stretched to the bounds.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImage (cache.image, bounds.toFloat());
}

void WaveformRenderer::updatePointLists (juce::Rectangle<int> bounds, float scale, double start, double length, double verticalZoom)
{
    // The weak source is locked once per call; if the audio is gone the channel count drops to 0,
    // which changes the key and leaves both point lists empty.
    const auto buffer = source.lock();
    const auto channels = buffer != nullptr ? std::min (buffer->getNumChannels(), 2) : 0;
    const GeometryKey key { bounds.getWidth(), bounds.getHeight(), channels, scale, start, length, verticalZoom };

    if (geometryValid && key == geometryKey)
        return;

    // A rebuild puts the centre line back at half the height, replacing any value set by
    // setMiddleY.
    middleY = key.height * 0.5;

    for (int channel = 0; channel < 2; ++channel)
    {
        channelPoints[static_cast<size_t> (channel)].clear();

        if (buffer != nullptr && channel < channels)
            buildChannelPoints (*buffer, channel, start, length, verticalZoom, key.width, key.height);
    }

    geometryKey = key;
    geometryValid = true;
    // New points make the mask stale, so renderStyleImage redraws it before tinting.
    maskDrawn = false;
    ++statistics.pointListBuilds;
}

float WaveformRenderer::valueToY (float value, int height, double verticalZoom) const
{
    // The excursion is value × half the height × zoom, held within 80% of middleY. With height
    // 100, value 0.5 and zoom 1 the point lands at y 25; value 1 at zoom 2 would give 100 but is
    // held to 40, so y 10.
    const auto limit = 0.8 * middleY;
    const auto excursion = std::clamp (value * (height * 0.5) * verticalZoom, -limit, limit);
    return static_cast<float> (middleY - excursion);
}

void WaveformRenderer::buildChannelPoints (const juce::AudioBuffer<float>& buffer, int channel, double start, double length, double verticalZoom, int width, int height)
{
    const auto numSamples = buffer.getNumSamples();

    if (width <= 0 || length <= 0.0 || numSamples <= 0 || channel >= buffer.getNumChannels())
        return;

    const auto visibleStart = std::max (start, 0.0);
    const auto limitToBuffer = [numSamples] (double position)
    { return static_cast<int> (std::clamp (position, 0.0, static_cast<double> (numSamples))); };
    // first and last bound the samples in view as a half-open range within the buffer; a start
    // before 0 counts as 0 here.
    const auto first = limitToBuffer (std::floor (visibleStart * sampleRate));
    const auto last = limitToBuffer (std::ceil ((visibleStart + length) * sampleRate));

    if (first >= last)
        return;

    auto& points = channelPoints[static_cast<size_t> (channel)];
    const auto samplesPerPixel = sampleRate * length / width;
    const auto startSample = start * sampleRate;

    // At one sample per pixel or more each pixel gets one peak value; below that each sample gets
    // its own point.
    if (samplesPerPixel >= 1.0)
    {
        // Pixel i covers samples [edges[i], edges[i + 1]); the last pixel runs to the end
        // of the visible range, and pixels past the samples are left out.
        rangeEdges.clear();

        for (int pixel = 0; pixel < width; ++pixel)
        {
            // The pixel's first sample, clamped into [first, last]; pixels left of the buffer
            // share edge first, and the loop stops at the first pixel whose edge reaches last.
            // With 200 samples per pixel over a 1000-sample buffer from 0, the edges are 0, 200,
            // …, 800: five points however wide the view.
            const auto a = std::clamp (static_cast<int> (std::clamp (std::floor (pixel * samplesPerPixel + startSample), -1.0, static_cast<double> (numSamples))), first, last);

            if (a == last)
                break;

            rangeEdges.push_back (a);
        }

        const auto numPixels = static_cast<int> (rangeEdges.size());
        // The closing edge gives numPixels + 1 edges; rangePeaks is sized to match and its first
        // numPixels values become the points' y.
        rangeEdges.push_back (last);
        rangePeaks.resize (rangeEdges.size());
        peakPyramid.getPeaks (buffer, channel, rangeEdges.data(), numPixels, rangePeaks.data());

        points.reserve (static_cast<size_t> (width));

        for (int pixel = 0; pixel < numPixels; ++pixel)
            points.emplace_back (static_cast<float> (pixel), valueToY (rangePeaks[static_cast<size_t> (pixel)], height, verticalZoom));
    }
    else
    {
        const auto* samples = buffer.getReadPointer (channel);
        const auto cleared = buffer.hasBeenCleared();
        // Points are pixelsPerSecond / sampleRate apart, rounded to whole pixels: 441 samples over
        // 882 pixels puts them 2 pixels apart. A cleared buffer is drawn as zeros without reading
        // its samples.
        const auto pixelsPerSecond = width / length;
        points.reserve (static_cast<size_t> (last - first));

        for (int k = first; k < last; ++k)
        {
            const auto x = std::round (pixelsPerSecond * (k / sampleRate - start));
            points.emplace_back (static_cast<float> (x), valueToY (cleared ? 0.0f : samples[k], height, verticalZoom));
        }
    }
}

double WaveformRenderer::samplesPerPixel() const
{
    // Derived from the last built geometry, not from the current draw's arguments; 0 when the
    // width is 0.
    return geometryKey.width > 0 ? geometryKey.length * sampleRate / geometryKey.width : 0.0;
}

void WaveformRenderer::renderStyleImage (StyleImage& cache, const WaveformStyle& style)
{
    const auto imageWidth = static_cast<int> (std::ceil (geometryKey.width * geometryKey.scale));
    const auto imageHeight = static_cast<int> (std::ceil (geometryKey.height * geometryKey.scale));
    // The mask path needs both colours opaque and at least one sample per pixel; otherwise the
    // points are stroked straight into the image.
    const auto useMask = style.channel0.isOpaque() && style.channel1.isOpaque()
                         && geometryKey.width <= geometryKey.length * sampleRate;

    // The tint overwrites every pixel, so a reused image needs no clearing on that path.
    cache.image = reuseOrMakeImage (cache.image, imageWidth, imageHeight, ! useMask);

    if (useMask)
    {
        // Both styles share one mask, redrawn only after the point lists changed or when the image
        // size differs.
        if (! maskDrawn || maskImage.getWidth() != imageWidth || maskImage.getHeight() != imageHeight)
            drawMask (imageWidth, imageHeight);

        tintMaskInto (cache.image, maskImage, style);
    }

    {
        // The scale transform lets the stroked channels and the overlay be drawn in logical pixels
        // onto the physical-size image.
        juce::Graphics g (cache.image);
        g.addTransform (juce::AffineTransform::scale (geometryKey.scale));

        if (! useMask)
            drawChannels (g, style.channel0, style.channel1);

        drawOverlay (g, style);
    }

    // The key and style recorded here are what draw compares against.
    cache.key = geometryKey;
    cache.style = style;
    cache.valid = true;
}

void WaveformRenderer::drawMask (int imageWidth, int imageHeight)
{
    // Every pixel of the mask is written, so a reused image needs no clearing.
    maskImage = reuseOrMakeImage (maskImage, imageWidth, imageHeight, false);

    const auto spp = samplesPerPixel();
    const auto shapesOf = [&] (int channel)
    {
        const auto& points = channelPoints[static_cast<size_t> (channel)];
        // Bars from 100 samples per pixel, and dots at a quarter sample per pixel or fewer or for
        // a single point: the same thresholds drawChannels uses, so both paths draw the same
        // shapes.
        return WaveformMask::ChannelShapes { &points, spp >= 100.0, (spp > 0.0 && spp <= 0.25) || points.size() == 1 };
    };

    maskRasteriser.draw (maskImage, shapesOf (0), shapesOf (1), static_cast<float> (middleY), geometryKey.scale);

    maskDrawn = true;
    ++statistics.maskDraws;
}

void WaveformRenderer::tintMaskInto (juce::Image& target, const juce::Image& maskImage, const WaveformStyle& style)
{
    // Each row goes through masktint::tintRow, reading the mask and writing the target as 32-bit
    // pixels; both images come from reuseOrMakeImage as ARGB of the same size.
    const juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < mask.height; ++y)
        masktint::tintRow (reinterpret_cast<const juce::uint32*> (mask.getLinePointer (y)),
                           reinterpret_cast<juce::uint32*> (out.getLinePointer (y)),
                           mask.width,
                           style.channel0,
                           style.channel1);
}

void WaveformRenderer::drawChannels (juce::Graphics& g, juce::Colour channel0, juce::Colour channel1) const
{
    const auto spp = samplesPerPixel();
    const auto middle = static_cast<float> (middleY);

    // Channel 1 is drawn first so channel 0 lies over it, the same order the mask uses.
    for (int channel = 1; channel >= 0; --channel)
    {
        const auto& points = channelPoints[static_cast<size_t> (channel)];

        if (points.empty())
            continue;

        g.setColour (channel == 0 ? channel0 : channel1);

        if (spp < 100.0)
        {
            strokePolyline (g, points, 1.5f);
        }
        else
        {
            // Mirrored bars, one per pixel, with an outline along their tops and bottoms.
            std::vector<juce::Point<float>> tops, bottoms;
            tops.reserve (points.size());
            bottoms.reserve (points.size());
            juce::RectangleList<float> bars;
            // Bars reach the rasteriser in batches of piecePoints, flushed when full and once more
            // after the loop.
            bars.ensureStorageAllocated (piecePoints);

            for (const auto& point : points)
            {
                const auto excursion = std::abs (point.y - middle);
                tops.emplace_back (point.x, middle - excursion);
                bottoms.emplace_back (point.x, middle + excursion);

                if (excursion > 0.0f)
                    bars.addWithoutMerging ({ point.x - 0.75f, middle - excursion, 1.5f, 2.0f * excursion });

                if (bars.getNumRectangles() == piecePoints)
                {
                    g.fillRectList (bars);
                    bars.clear();
                }
            }

            g.fillRectList (bars);
            strokePolyline (g, tops, 1.0f);
            strokePolyline (g, bottoms, 1.0f);
        }

        // Dots mark single samples once each sample is four or more pixels apart.
        if ((spp > 0.0 && spp <= 0.25) || points.size() == 1)
            for (const auto& point : points)
                g.fillEllipse (point.x - 2.5f, point.y - 2.5f, 5.0f, 5.0f);
    }
}

void WaveformRenderer::strokePolyline (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float thickness)
{
    // The rasteriser's cost grows with the edges that share a scanline, and a waveform's
    // long, nearly level runs put hundreds of them on one line; stroked in short pieces
    // that meet end to end, the same line costs a fraction.
    const juce::PathStrokeType stroke (thickness);

    // Pieces hold up to piecePoints segments and each starts at the previous one's last point, so
    // 70 points stroke as points 0–32, 32–64 and 64–69; fewer than two points draw nothing.
    for (size_t first = 0; first + 1 < points.size(); first += piecePoints)
    {
        const auto end = std::min (points.size(), first + piecePoints + 1);
        juce::Path piece;
        piece.preallocateSpace (static_cast<int> (end - first) * 3);
        piece.startNewSubPath (points[first]);

        for (auto i = first + 1; i < end; ++i)
            piece.lineTo (points[i]);

        g.strokePath (piece, stroke);
    }
}

void WaveformRenderer::drawOverlay (juce::Graphics& g, const WaveformStyle& style) const
{
    const auto width = geometryKey.width;
    const auto height = geometryKey.height;

    // The L/R legend appears only for two channels in a view wider than 69 and taller than 29
    // logical pixels; its box is 61 × 16 with its right edge 4 pixels in.
    if (geometryKey.channels == 2 && width > 69 && height > 29)
    {
        g.setColour (style.legendBackground);
        g.fillRect (width - 65, 3, 61, 16);
        g.setFont (style.legendFont);

        for (int i = 0; i < 2; ++i)
        {
            g.setColour (i == 0 ? style.channel0 : style.channel1);
            g.fillRect (width - 61 + 29 * i, 10, 11, 3);
            g.setColour (style.legendText);
            g.drawText (i == 0 ? "L" : "R", width - 47 + 29 * i, 3, 10, 16, juce::Justification::centred, false);
        }
    }

    // The centre line at middleY and a 1-pixel border are drawn for every style on both paths.
    g.setColour (style.centreLine);
    g.drawLine (0.0f, static_cast<float> (middleY), static_cast<float> (width), static_cast<float> (middleY), 1.0f);
    g.drawRect (0, 0, width, height, 1);
}
