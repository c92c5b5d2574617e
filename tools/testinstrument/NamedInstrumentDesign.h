#pragma once

// What the named test instrument does, in numbers and names: a plain VST3 plug-in built on
// the VST3 SDK alone, whose edit controller is its component and names its notes through
// its unit information. Shared by the plug-in and by the tests that host it.

#include <array>
#include <string_view>

namespace kalvor::testinstrument::named
{
    /** The bundle's two instruments, which differ only in their note names. */
    inline constexpr std::string_view instrumentName = "Kalvor Named Test Instrument";

    /** Answers every pitch name query with an internal error. */
    inline constexpr std::string_view failingInstrumentName = "Kalvor Failing Names Test Instrument";

    inline constexpr std::string_view manufacturerName = "Kalvor Fixtures";

    //==============================================================================
    // Output buses; every note-on sounds on the first three.
    inline constexpr int roomBus = 0; // "Room", stereo, identical channels
    inline constexpr int overheadsBus = 1; // "Overheads", stereo, the right channel at half the left
    inline constexpr int kickBus = 2; // "Kick", mono
    inline constexpr int spareBus = 3; // "Spare", stereo, always silent
    inline constexpr int busCount = 4;

    inline constexpr std::array<std::string_view, busCount> busNames { "Room", "Overheads", "Kick", "Spare" };
    inline constexpr std::array<int, busCount> busChannels { 2, 2, 1, 2 };

    /** A hit: a decaying sine of this length, at the velocity's level. */
    inline constexpr double hitSeconds = 0.1;

    //==============================================================================
    // The notes are named by the programs of the unit "Drums", which MIDI channel 1 of the
    // event input plays; the root unit has no programs. The unit's program-change
    // parameter, "Kit", selects the program (the first one at first).
    inline constexpr int drumUnit = 1;

    struct PitchName
    {
        int note;
        std::string_view name; // UTF-8, exactly as the plug-in gives it (untrimmed)
    };

    inline constexpr std::array<PitchName, 5> studioKitNames { { { 36, "Kick " },
                                                                 { 38, "Snare" },
                                                                 { 42, "Hi-Hat Closed" },
                                                                 { 46, "  Hi-Hat Open" },
                                                                 { 49, "Becken gro\xc3\x9f" } } };

    inline constexpr std::array<PitchName, 2> brushKitNames { { { 36, "Kick" }, { 38, "Brush Swirl" } } };

    inline constexpr int studioKitProgram = 0; // names studioKitNames
    inline constexpr int brushKitProgram = 1; // names brushKitNames
    inline constexpr int plainKitProgram = 2; // names no note
    inline constexpr std::array<std::string_view, 3> programNames { "Studio Kit", "Brush Kit", "Plain Kit" };
    inline constexpr std::string_view programParameterName = "Kit";
} // namespace kalvor::testinstrument::named
