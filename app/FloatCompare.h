#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvor::studio
{
    /** True when two floats are equal within a relative tolerance of one float epsilon of
        the larger magnitude, or an absolute tolerance of the smallest normal float near zero.

        Used instead of juce::approximatelyEqual, whose JUCE 7 version scales its tolerance by
        the larger signed value and so treats every pair of negative values as unequal. */
    inline bool approximatelyEqual (float a, float b) noexcept
    {
        if (a == b)
            return true;

        if (! std::isfinite (a) || ! std::isfinite (b))
            return false;

        const auto difference = std::abs (a - b);
        const auto largest = std::max (std::abs (a), std::abs (b));
        return difference <= std::max (std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::epsilon() * largest);
    }
} // namespace kalvor::studio
