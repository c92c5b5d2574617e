#pragma once

#include <cstddef>
#include <cstdint>

/** The message records of the mixer module. Their size and field order are fixed, as
    records cross between threads through the engine's message queues byte for byte. */
namespace MixerNet
{
    /** A request to the mixer. The three targets default to -1, "none"; everything else
        starts at zero. */
    struct DataIn
    {
        std::int32_t command = 0;
        std::uint8_t shortArea[64] {};
        std::uint8_t longArea[320] {};
        std::int32_t targets[3] { -1, -1, -1 };
        std::int32_t value = 0;
        bool flag = false;
        std::int64_t wideValue = 0;
        bool secondFlag = false;
        std::int64_t wideValues[2] {};
        std::int16_t shortValue = 0;
    };

    /** The mixer's answer: two numbers, an area the module fills as it needs, and a flag. */
    struct DataOut
    {
        std::int32_t command = 0;
        std::int32_t status = 0;
        std::uint8_t area[528];
        bool flag = false;
    };

    static_assert (sizeof (DataIn) == 448);
    static_assert (offsetof (DataIn, longArea) == 68);
    static_assert (offsetof (DataIn, targets) == 388);
    static_assert (offsetof (DataIn, wideValue) == 408);
    static_assert (offsetof (DataIn, wideValues) == 424);
    static_assert (offsetof (DataIn, shortValue) == 440);
    static_assert (sizeof (DataOut) == 540);
    static_assert (offsetof (DataOut, flag) == 536);
} // namespace MixerNet
