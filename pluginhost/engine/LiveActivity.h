#pragma once

#include <optional>

namespace kalvor::pluginhost
{
    /** One output bus's live readings since the screens last asked. */
    struct LiveBusActivity
    {
        int busIndex = 0;

        /** Highest sample magnitude, linear; 0 when the bus stayed silent. */
        float peak = 0.0f;

        /** Largest left/right difference of a two-channel bus (see measureStereoDifference);
            absent when nothing was measured. */
        std::optional<double> stereoDifference;
    };

    /** A note-on that the live plug-in sounded by itself (not one it was sent). */
    struct LiveNoteEvent
    {
        int note = 0; // 0..127
        int velocity = 0; // 0..127
        int channel = 1; // 1..16
    };
} // namespace kalvor::pluginhost
