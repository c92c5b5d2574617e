#pragma once

#include <cstddef>
#include <cstdint>

/** The message records of the drum-synth module. Their size and field order are fixed,
    as records cross between threads through the engine's message queues byte for byte. */
namespace DrumSynthNet
{
    /** A request to the drum synth: a command of drumSynthCommandNames, four text arguments
        and two numbers, texts zero-terminated within their 255 characters. */
    struct DataIn
    {
        char command[255] {};
        char arguments[4][255] {};
        std::int32_t values[2] {};
    };

    /** The drum synth's answer: two numbers and a value the module fills as it needs. */
    struct DataOut
    {
        std::int32_t command = 0;
        std::int32_t status = 0;
        std::int32_t value;
    };

    static_assert (sizeof (DataIn) == 1284);
    static_assert (offsetof (DataIn, values) == 1276);
    static_assert (sizeof (DataOut) == 12);
} // namespace DrumSynthNet
