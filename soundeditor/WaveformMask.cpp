/*
 * Turns the point lists of two channels into per-pixel coverage in a premultiplied ARGB image.
 * findSpans first reduces each channel's line, bars and dots to one vertical span per
 * quarter-pixel sub-column, growing it through Spans::add and Spans::addStroke. draw then walks
 * the image column by column, asks columnCoverage how much of each row those spans cover, and
 * writes channel 0 as red over channel 1 as green. The two Spans and the two column vectors are
 * members so their storage is reused from one draw to the next.
 */
#include "soundeditor/WaveformMask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // A sub-column's top starts at this and its bottom at its negation, so an untouched span is
    // empty and the first min or max that reaches it takes the shape's value.
    constexpr float unbounded = std::numeric_limits<float>::max();
} // namespace

void WaveformMask::draw (juce::Image& image, const ChannelShapes& channel0, const ChannelShapes& channel1, float middleY, float scale)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();

    // Both channels are reduced before the image is touched; the spans are in physical pixels
    // because findSpans multiplies every point by scale.
    findSpans (spans0, channel0, middleY, scale, width);
    findSpans (spans1, channel1, middleY, scale, width);

    // Rows outside every span are never written below, so this clear is what leaves them
    // transparent.
    image.clear (image.getBounds());
    juce::Image::BitmapData out (image, juce::Image::BitmapData::readWrite);

    // Column by column, over the rows either channel's spans reach.
    for (int column = 0; column < width; ++column)
    {
        auto top = unbounded;
        auto bottom = -unbounded;

        for (int k = 0; k < subColumns; ++k)
        {
            const auto j = static_cast<size_t> (column * subColumns + k);
            top = std::min ({ top, spans0.top[j], spans1.top[j] });
            bottom = std::max ({ bottom, spans0.bottom[j], spans1.bottom[j] });
        }

        // The row range is the union of both channels' spans over the pixel's four sub-columns,
        // clipped to the image; flooring the top and ceiling the bottom keeps partly covered edge
        // rows, so a union from 2.3 to 5.6 gives rows 2 to 5.
        const auto firstRow = std::max (static_cast<int> (std::floor (std::max (top, 0.0f))), 0);
        const auto endRow = std::min (static_cast<int> (std::ceil (std::min (bottom, static_cast<float> (height)))), height);

        if (endRow <= firstRow)
            continue;

        // The coverage buffers hold just these rows, zeroed, indexed from firstRow.
        column0.assign (static_cast<size_t> (endRow - firstRow), 0.0f);
        column1.assign (column0.size(), 0.0f);
        columnCoverage (spans0, column, firstRow, column0);
        columnCoverage (spans1, column, firstRow, column1);

        // Channel 0 lies over channel 1, as if drawn after it; premultiplied.
        for (auto row = firstRow; row < endRow; ++row)
        {
            // Coverage is capped at 1 and channel 1 only shows through what channel 0 leaves, so
            // alpha is their sum; coverages 0.5 and 1 give red 128, green 128 and alpha 255, the
            // sum 256 capped.
            const auto red = std::min (column0[static_cast<size_t> (row - firstRow)], 1.0f);
            const auto green = std::min (column1[static_cast<size_t> (row - firstRow)], 1.0f) * (1.0f - red);
            const auto r = static_cast<int> (red * 255.0f + 0.5f);
            const auto g = static_cast<int> (green * 255.0f + 0.5f);
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (column, row))
                ->setARGB (static_cast<juce::uint8> (std::min (r + g, 255)), static_cast<juce::uint8> (r), static_cast<juce::uint8> (g), 0);
        }
    }
}

void WaveformMask::columnCoverage (const Spans& spans, int column, int firstRow, std::vector<float>& coverage)
{
    // Each of the four sub-columns adds a quarter of its vertical overlap with a row, so a row
    // fully covered in all four reaches 1; a span from 2.3 to 3.5 adds 0.7 × 0.25 = 0.175 to row 2
    // and 0.5 × 0.25 = 0.125 to row 3.
    constexpr auto weight = 1.0f / subColumns;
    const auto endRow = firstRow + static_cast<int> (coverage.size());

    for (int k = 0; k < subColumns; ++k)
    {
        const auto j = static_cast<size_t> (column * subColumns + k);
        // The span is clipped to the rows draw asked for; an empty or fully clipped span adds
        // nothing.
        const auto top = std::max (spans.top[j], static_cast<float> (firstRow));
        const auto bottom = std::min (spans.bottom[j], static_cast<float> (endRow));

        if (! (top < bottom))
            continue;

        const auto lastRow = std::min (static_cast<int> (std::ceil (bottom)), endRow);

        for (auto row = static_cast<int> (top); row < lastRow; ++row)
        {
            const auto overlap = std::min (bottom, static_cast<float> (row + 1)) - std::max (top, static_cast<float> (row));
            coverage[static_cast<size_t> (row - firstRow)] += overlap * weight;
        }
    }
}

void WaveformMask::findSpans (Spans& spans, const ChannelShapes& shapes, float middleY, float scale, int imageWidth)
{
    // Every sub-column starts empty, so a channel without points contributes no coverage.
    const auto count = static_cast<size_t> (imageWidth) * subColumns;
    spans.top.assign (count, unbounded);
    spans.bottom.assign (count, -unbounded);

    if (shapes.points == nullptr || shapes.points->empty())
        return;

    const auto& points = *shapes.points;
    // The centre line is scaled like the points so the bars mirror around it in physical pixels.
    const auto middle = middleY * scale;
    const auto at = [scale] (juce::Point<float> p)
    { return p * scale; };

    if (shapes.bars)
    {
        // Bars are 1.5 logical pixels wide and their outlines 1 pixel thick, as in drawChannels; a
        // point on the centre line gets no bar, but its outline segments still pass through it.
        const auto halfBar = 0.75f * scale;
        const auto halfOutline = 0.5f * scale;

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto p = at (points[i]);
            const auto excursion = std::abs (p.y - middle);

            if (excursion > 0.0f)
                spans.add (p.x - halfBar, p.x + halfBar, middle - excursion, middle + excursion);

            if (i + 1 < points.size())
            {
                const auto q = at (points[i + 1]);
                const auto next = std::abs (q.y - middle);
                // Because a sub-column keeps a single span, the top and bottom outlines in the
                // same sub-column merge into one span that also fills everything between them.
                spans.addStroke ({ p.x, middle - excursion }, { q.x, middle - next }, halfOutline);
                spans.addStroke ({ p.x, middle + excursion }, { q.x, middle + next }, halfOutline);
            }
        }
    }
    else
    {
        // Line mode: each consecutive pair of points is a segment of half-thickness 0.75, a
        // 1.5-pixel line.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            spans.addStroke (at (points[i]), at (points[i + 1]), 0.75f * scale);
    }

    if (shapes.dots)
    {
        const auto radius = 2.5f * scale;

        for (const auto& point : points)
        {
            const auto p = at (point);
            // A dot covers the sub-columns whose centres lie within the radius of the point, each
            // widened to the circle's chord there, dy = √(r² − dx²).
            const auto first = std::max (static_cast<int> (std::ceil ((p.x - radius) * subColumns - 0.5f)), 0);
            const auto last = std::min (static_cast<int> (std::floor ((p.x + radius) * subColumns - 0.5f)), static_cast<int> (count) - 1);

            for (auto j = first; j <= last; ++j)
            {
                const auto dx = (static_cast<float> (j) + 0.5f) / subColumns - p.x;
                const auto dy = std::sqrt (std::max (radius * radius - dx * dx, 0.0f));
                spans.top[static_cast<size_t> (j)] = std::min (spans.top[static_cast<size_t> (j)], p.y - dy);
                spans.bottom[static_cast<size_t> (j)] = std::max (spans.bottom[static_cast<size_t> (j)], p.y + dy);
            }
        }
    }
}

void WaveformMask::Spans::add (float left, float right, float spanTop, float spanBottom)
{
    // Sub-column j's centre sits at (j + 0.5) / 4 pixels; first is the lowest j whose centre is at
    // or right of left and last the highest at or left of right, clipped to the array. With left
    // 1.0, ceil(3.5) = 4 has centre 1.125, while j = 3 has centre 0.875.
    const auto first = std::max (static_cast<int> (std::ceil (left * subColumns - 0.5f)), 0);
    const auto last = std::min (static_cast<int> (std::floor (right * subColumns - 0.5f)), static_cast<int> (top.size()) - 1);

    // Spans only grow: each covered sub-column keeps the union of what it had and the new span.
    for (auto j = first; j <= last; ++j)
    {
        top[static_cast<size_t> (j)] = std::min (top[static_cast<size_t> (j)], spanTop);
        bottom[static_cast<size_t> (j)] = std::max (bottom[static_cast<size_t> (j)], spanBottom);
    }
}

void WaveformMask::Spans::addStroke (juce::Point<float> from, juce::Point<float> to, float halfThickness)
{
    // In each sub-column the stroke covers the line's y there, plus or minus half the
    // thickness measured across the line (which is longer vertically the steeper the
    // line), kept within the segment's own height plus half the thickness. The joints need
    // no shape of their own: a sub-column keeps one span, which bridges them.
    if (from.x > to.x)
        std::swap (from, to);

    // The segment's own height plus half the thickness caps how far a steep segment's band may
    // reach past its endpoints.
    const auto highest = std::min (from.y, to.y) - halfThickness;
    const auto lowest = std::max (from.y, to.y) + halfThickness;
    const auto run = to.x - from.x;

    // A nearly vertical segment has no usable slope, so it becomes a box as wide as the stroke
    // spanning its whole height.
    if (run < 1.0e-3f)
    {
        add (from.x - halfThickness, to.x + halfThickness, highest, lowest);
        return;
    }

    const auto slope = (to.y - from.y) / run;
    // A band of perpendicular half-width h, cut by a vertical line, has half-height h·√(1 +
    // slope²); with h 0.75 and slope 1 that is about 1.06.
    const auto reach = halfThickness * std::sqrt (1.0f + slope * slope);
    const auto first = std::max (static_cast<int> (std::ceil (from.x * subColumns - 0.5f)), 0);
    // Only sub-columns whose centres lie between the two endpoints are touched.
    const auto last = std::min (static_cast<int> (std::floor (to.x * subColumns - 0.5f)), static_cast<int> (top.size()) - 1);

    for (auto j = first; j <= last; ++j)
    {
        const auto y = from.y + slope * ((static_cast<float> (j) + 0.5f) / subColumns - from.x);
        const auto index = static_cast<size_t> (j);
        top[index] = std::min (top[index], std::max (y - reach, highest));
        bottom[index] = std::max (bottom[index], std::min (y + reach, lowest));
    }
}
