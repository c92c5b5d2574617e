#pragma once

#include <vector>

/** How the sound editor shares its height among the track rows. */

/** One whole-pixel height per weight, together exactly max(total, count x minimum), none
    below the minimum, in proportion to the weights otherwise (a weight that is not finite
    or not above 0 counts as 1). Rows that would fall below the minimum get it and the rest
    is shared again; the running sum is rounded, so equal weights differ by one pixel at
    most. */
std::vector<int> distributeHeights (const std::vector<double>& weights, int total, int minimum);

/** The heights after dragging the lower edge of row `index` by `delta` pixels, starting
    from `startHeights` (the heights when the drag began) in a viewport of `total` pixels.
    The edge goes to the reachable position nearest the pointer; the other rows share the
    rest in proportion to their start heights and none goes below 112 pixels. The last row
    has no draggable edge: an index out of 0..count-2 or a delta of 0 gives the start
    heights rescaled to the viewport. */
std::vector<int> resizeTrackHeights (const std::vector<int>& startHeights, int index, int delta, int total);

/** The smallest height of a track row. */
inline constexpr int minimumTrackHeight = 112;
