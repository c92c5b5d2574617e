/*
 * Shares the editor's height among track rows as whole pixels, both for a plain layout and while
 * one row's lower edge is dragged. distributeHeights turns weights into integer heights with a
 * floor per row. resizeTrackHeights holds the other rows' start weights in a DragLayout, which
 * lays out every row for a given height of the dragged row. It then binary-searches the height
 * whose lower edge lands nearest the pointer. Neither function keeps any state.
 */
#include "soundeditor/TrackHeights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

std::vector<int> distributeHeights (const std::vector<double>& weights, int total, int minimum)
{
    if (weights.empty())
        return {};

    const auto count = static_cast<int> (weights.size());
    const auto floor = std::max (minimum, 0);
    // When the rows cannot fit, the total grows. For example, 3 rows at 112 in 300 px gives 336.
    const auto target = std::max (total, count * floor);

    std::vector<double> weight (weights.size());
    std::transform (weights.begin(), weights.end(), weight.begin(), [] (double w)
                    { return std::isfinite (w) && w > 0.0 ? w : 1.0; });

    // Water-filling: rows that would fall below the minimum take it, the others share the rest.
    std::vector<double> heights (weights.size(), 0.0);
    std::vector<bool> fixed (weights.size(), false);
    auto weightSum = std::accumulate (weight.begin(), weight.end(), 0.0);
    auto remaining = static_cast<double> (target);
    double perWeight = 0.0;

    // Fixing a row lowers what the others share, which can push more rows under the floor, so
    // passes repeat until none is fixed. Example: weights 1, 1, 10 in 400 px with floor 112. Rows
    // 1 and 2 get 33 and are fixed at 112. Row 3 then gets 176 and the next pass fixes nothing.
    for (auto fixedAny = true; fixedAny;)
    {
        fixedAny = false;
        perWeight = weightSum > 0.0 ? remaining / weightSum : 0.0;

        for (size_t k = 0; k < weight.size(); ++k)
        {
            if (! fixed[k] && perWeight * weight[k] < floor)
            {
                heights[k] = floor;
                fixed[k] = true;
                remaining -= floor;
                weightSum -= weight[k];
                fixedAny = true;
            }
        }
    }

    for (size_t k = 0; k < weight.size(); ++k)
        if (! fixed[k])
            heights[k] = perWeight * weight[k];

    // Round the running sum, so the rounding errors never add up.
    std::vector<int> result (weights.size());
    int previous = 0;
    double cumulative = 0.0;

    for (int k = 0; k < count; ++k)
    {
        cumulative += heights[static_cast<size_t> (k)];
        auto boundary = target;

        // The last boundary is the target itself, so the heights always add up to it exactly.
        if (k < count - 1)
        {
            boundary = static_cast<int> (std::round (cumulative)); // halves away from zero
            // Each later row keeps room for its floor, and this row gets at least its own. For
            // example, with 3 rows, floor 112 and 336 px, row 0's boundary is capped at 112.
            const auto upper = target - (count - 1 - k) * floor;

            if (boundary > upper)
                boundary = upper;
            else if (boundary < previous + floor)
                boundary = previous + floor;
        }

        result[static_cast<size_t> (k)] = boundary - previous;
        previous = boundary;
    }

    return result;
}

namespace
{
    /** The rows when the dragged one is `height` tall: the others share the rest. */
    struct DragLayout
    {
        std::vector<double> otherWeights;
        size_t index = 0;
        int total = 0;

        std::vector<int> layout (int height) const
        {
            // The other rows share what the dragged height leaves, with the same floor.
            auto heights = distributeHeights (otherWeights, total - height, minimumTrackHeight);
            heights.insert (heights.begin() + static_cast<std::ptrdiff_t> (index), height);
            return heights;
        }

        /** The dragged row's lower edge. */
        int edge (int height) const
        {
            const auto heights = layout (height);
            return std::accumulate (heights.begin(), heights.begin() + static_cast<std::ptrdiff_t> (index) + 1, 0);
        }
    };
} // namespace

std::vector<int> resizeTrackHeights (const std::vector<int>& startHeights, int index, int delta, int total)
{
    const auto count = static_cast<int> (startHeights.size());
    const std::vector<double> startWeights (startHeights.begin(), startHeights.end());
    // This is the start heights rescaled to the viewport. It is returned as-is for the last row,
    // an out-of-range index or a zero delta.
    const auto base = distributeHeights (startWeights, total, minimumTrackHeight);

    if (index < 0 || index >= count - 1 || delta == 0)
        return base;

    DragLayout drag;
    drag.index = static_cast<size_t> (index);
    drag.total = std::accumulate (base.begin(), base.end(), 0);

    for (int k = 0; k < count; ++k)
        if (k != index)
            drag.otherWeights.push_back (startWeights[static_cast<size_t> (k)]);

    // The tallest the dragged row can be while every other row keeps its minimum.
    const auto largest = drag.total - (count - 1) * minimumTrackHeight;

    // Finds the smallest height whose edge reaches wantedEdge, relying on the edge growing with
    // the height. If no height reaches it, the result is largest.
    const auto heightFor = [&drag, largest] (int wantedEdge)
    {
        auto lo = minimumTrackHeight;
        auto hi = largest;

        while (lo < hi)
        {
            const auto mid = lo + (hi - lo) / 2;

            if (drag.edge (mid) >= wantedEdge)
                hi = mid;
            else
                lo = mid + 1;
        }

        return lo;
    };

    const auto current = std::accumulate (base.begin(), base.begin() + index + 1, 0);
    const auto lowestEdge = drag.edge (minimumTrackHeight);
    const auto highestEdge = drag.edge (largest);
    auto target = current + delta;

    // The pointer is clamped to the edges that the smallest and largest heights can produce.
    if (target > highestEdge)
        target = highestEdge;
    else if (target < lowestEdge)
        target = lowestEdge;

    if (target == current)
        return base;

    // The reachable edge nearest the pointer (ties keep the higher height's edge).
    const auto height = heightFor (target);
    auto edge = drag.edge (height);

    // heightFor may overshoot the target, so the edge one pixel of height lower is compared. For
    // example, with the target at 300, edges of 302 and 299 give 299.
    if (height > minimumTrackHeight && std::abs (drag.edge (height - 1) - target) < std::abs (edge - target))
        edge = drag.edge (height - 1);

    // Of the heights that give that edge, keep the one the row had if it is among them.
    const auto low = heightFor (edge);
    // heightFor(edge + 1) - 1 is the last height whose edge does not pass this one. Clamping the
    // start height into low..high keeps the row's own height when it already gives this edge.
    const auto high = edge == highestEdge ? largest : heightFor (edge + 1) - 1;
    return drag.layout (std::clamp (base[static_cast<size_t> (index)], low, std::max (low, high)));
}
