#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

/** The deadlines of the tests' waits. A test waits for a condition, never for a time, so a
    deadline only decides how long a failing test takes to say so: they are set for a
    loaded two-core machine running the whole suite in parallel, and one factor scales all
    of them for a slower one. Header only, so that programs run by the test run (the
    screenshot tool) share it without linking the test support library. */
namespace kalvor::testsupport
{
    /** The deadline of a wait that names none. */
    inline constexpr std::chrono::milliseconds defaultTimeout { std::chrono::seconds (30) };

    /** The factor every deadline is multiplied by: the environment variable
        KALVOR_TEST_TIMEOUT_FACTOR when it holds a positive number, else 1. */
    inline double timeoutFactor()
    {
        static const double factor = []
        {
            const char* text = std::getenv ("KALVOR_TEST_TIMEOUT_FACTOR");
            if (text == nullptr)
                return 1.0;

            char* end = nullptr;
            const double value = std::strtod (text, &end);
            return end != text && *end == '\0' && value > 0.0 && value < 1000.0 ? value : 1.0;
        }();

        return factor;
    }

    /** A wait's deadline, scaled by timeoutFactor(). */
    inline std::chrono::milliseconds scaledTimeout (std::chrono::milliseconds base = defaultTimeout)
    {
        return std::chrono::milliseconds (static_cast<long long> (static_cast<double> (base.count()) * timeoutFactor()));
    }

    /** When a wait of that deadline that starts now has to give up. */
    inline std::chrono::steady_clock::time_point deadlineAfter (std::chrono::milliseconds base = defaultTimeout)
    {
        return std::chrono::steady_clock::now() + scaledTimeout (base);
    }
} // namespace kalvor::testsupport
