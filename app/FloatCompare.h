#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

namespace kalvor::studio
{
    /** True when two floating-point values are equal within a relative tolerance of one
        epsilon of their type times the larger magnitude, or an absolute tolerance of the
        type's smallest normal value near zero. Non-finite values are equal only when they
        are exactly equal.

        Used instead of juce::approximatelyEqual, whose JUCE 7 version scales its tolerance by
        the larger signed value and so treats every pair of negative values as unequal. */
    template <std::floating_point Value>
    bool approximatelyEqual (Value a, Value b) noexcept
    {
        if (a == b)
            return true;

        if (! std::isfinite (a) || ! std::isfinite (b))
            return false;

        const auto difference = std::abs (a - b);
        const auto largest = std::max (std::abs (a), std::abs (b));
        return difference <= std::max (std::numeric_limits<Value>::min(),
                                       std::numeric_limits<Value>::epsilon() * largest);
    }
} // namespace kalvor::studio
