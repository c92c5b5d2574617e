/*
 * Tests distributeHeights and resizeTrackHeights. The first splits a pixel total among rows by
 * weight and gives every row at least a minimum height. The second moves the boundary below one
 * row by a drag distance and refits all rows to a given total. sum and edgeBelow reduce a result
 * to its total and to the position of one row boundary.
 */
#include "soundeditor/TrackHeights.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace
{
    int sum (const std::vector<int>& heights)
    {
        return std::accumulate (heights.begin(), heights.end(), 0);
    }

    /** The row boundary below track `index`. */
    int edgeBelow (const std::vector<int>& heights, int index)
    {
        // Adds the heights up to and including index. For example, {200, 250, 150} at index 1
        // gives 450.
        return std::accumulate (heights.begin(), heights.begin() + index + 1, 0);
    }
} // namespace

TEST (TrackHeights, DistributeHeightsCases)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::vector<double> weights;
        int total;
        int minimum;
        std::vector<int> expected;
    };

    // Worked example: 1000 px over three equal weights gives 333 + 334 + 333, with the odd pixel
    // going to the middle row. With weights 1, 10 and 10 over 600 px, the first share is 600/21,
    // about 29, which is below 112. That row takes 112, and the other two split the remaining 488
    // into 244 each. A minimum of -3 acts as 0, so 5 px split into {3, 2}.
    const Case cases[] {
        { "nothing to share", {}, 500, 112, {} },
        { "the total is raised to the minimum per row", { 1, 1, 1 }, 300, 112, { 112, 112, 112 } },
        { "equal weights differ by a pixel at most", { 1, 1, 1 }, 1000, 112, { 333, 334, 333 } },
        { "weights that are not positive or finite count as 1", { 0, -5, nan }, 600, 112, { 200, 200, 200 } },
        { "in proportion", { 1, 3 }, 800, 112, { 200, 600 } },
        { "a small row takes the minimum and the others share the rest", { 1, 10, 10 }, 600, 112, { 112, 244, 244 } },
        { "a negative minimum counts as 0", { 1, 1 }, 5, -3, { 3, 2 } },
        { "one row takes everything", { 7 }, 450, 112, { 450 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto heights = distributeHeights (c.weights, c.total, c.minimum);
        EXPECT_EQ (heights, c.expected);
    }
}

TEST (TrackHeights, DistributedHeightsAlwaysFillTheTotalAboveTheMinimum)
{
    // Sweeps 1 to 7 rows over totals from 0 to 1480 in steps of 37. The weights k * 7 % 5 give
    // uneven values between 1.0 and 3.52. Whenever the rows cannot fit, the result adds up to
    // count × minimum instead of the total.
    for (int count = 1; count <= 7; ++count)
    {
        for (int total = 0; total < 1500; total += 37)
        {
            std::vector<double> weights;
            for (int k = 0; k < count; ++k)
                weights.push_back (1.0 + (k * 7 % 5) * 0.63);

            const auto heights = distributeHeights (weights, total, minimumTrackHeight);
            ASSERT_EQ (heights.size(), static_cast<size_t> (count));
            EXPECT_EQ (sum (heights), std::max (total, count * minimumTrackHeight));

            for (const auto height : heights)
                EXPECT_GE (height, minimumTrackHeight);
        }
    }
}

TEST (TrackHeights, DraggingAnEdgeMovesItTowardsThePointer)
{
    // Worked example: moving the first edge down by 50 puts it at 250, and the other two rows
    // split the remaining 350 evenly, 175 each.
    const std::vector<int> start { 200, 200, 200 };

    // 50 pixels down: the first row grows, the others share what is left.
    const auto down = resizeTrackHeights (start, 0, 50, 600);
    EXPECT_EQ (sum (down), 600);
    EXPECT_EQ (edgeBelow (down, 0), 250);
    EXPECT_EQ (down[1], down[2]);

    // 40 pixels up from the second row's edge.
    const auto up = resizeTrackHeights (start, 1, -40, 600);
    EXPECT_EQ (sum (up), 600);
    EXPECT_EQ (edgeBelow (up, 1), 360);
}

TEST (TrackHeights, DragsStopAtTheMinimumAndTheLastRowHasNoEdge)
{
    const std::vector<int> start { 300, 300 };

    // A drag of any size stops where the row on the far side of the edge is left with exactly
    // minimumTrackHeight.
    const auto farDown = resizeTrackHeights (start, 0, 1000, 600);
    EXPECT_EQ (farDown, (std::vector<int> { 600 - minimumTrackHeight, minimumTrackHeight }));

    const auto farUp = resizeTrackHeights (start, 0, -1000, 600);
    EXPECT_EQ (farUp, (std::vector<int> { minimumTrackHeight, 600 - minimumTrackHeight }));

    // No drag, or the last row's edge: the start heights rescaled to the viewport.
    EXPECT_EQ (resizeTrackHeights (start, 0, 0, 800), (std::vector<int> { 400, 400 }));
    EXPECT_EQ (resizeTrackHeights (start, 1, 50, 800), (std::vector<int> { 400, 400 }));
    EXPECT_EQ (resizeTrackHeights (start, -1, 50, 800), (std::vector<int> { 400, 400 }));
}
