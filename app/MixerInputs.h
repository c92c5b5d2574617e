#pragma once

#include <array>
#include <string_view>

/** The drum module's mixer inputs, in the module's order. A track or an output bus is
    assigned to one of them by name; its number is the 1-based position here, and 0
    stands for no input. */
inline constexpr std::array<std::string_view, 23> mixerInputNames {
    "kick-in",
    "kick-out",
    "kick-sub",
    "kick-snare-bottom",
    "snare-top-dyn",
    "snare-top-cond",
    "snare-bottom",
    "snare-wires",
    "toms-racktom-1",
    "toms-racktom-2",
    "toms-racktom-3",
    "toms-floortom-1",
    "toms-floortom-2",
    "toms-snare-bottom",
    "over-heads-drums",
    "over-heads-cymbals",
    "cymbals-hihat",
    "cymbals-ride",
    "cymbals-crashes",
    "room-stereo-front",
    "room-mono-front",
    "room-stereo-rear",
    "room-cymbals",
};

/** The 1-based number of the input with exactly this name (case-sensitive), or 0. */
constexpr int mixerInputNumber (std::string_view name)
{
    for (std::size_t i = 0; i < mixerInputNames.size(); ++i)
        if (mixerInputNames[i] == name)
            return static_cast<int> (i) + 1;

    return 0;
}
