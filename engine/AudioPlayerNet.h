#pragma once

#include <cstddef>
#include <cstdint>

/** The message records of the audio-player module. Their size and field order are fixed,
    as records cross between threads through the engine's message queues byte for byte. */
namespace AudioPlayerNet
{
    /** A request to the player: a command of audioPlayerCommandNames, its argument and a
        number, texts zero-terminated within their 255 characters. */
    struct DataIn
    {
        char command[255] {};
        char argument[255] {};
        std::int32_t value = 0;
    };

    /** The player's answer, which carries nothing. */
    struct DataOut
    {
    };

    static_assert (sizeof (DataIn) == 516);
    static_assert (offsetof (DataIn, value) == 512);
    static_assert (sizeof (DataOut) == 1);
} // namespace AudioPlayerNet
