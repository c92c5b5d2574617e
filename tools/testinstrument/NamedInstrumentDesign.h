#pragma once

// What the named test instruments do, in numbers and names: plain VST3 plug-ins built on the
// VST3 SDK alone that name their notes through their edit controllers' unit information.
// Shared by the plug-ins and by the tests that host them.

#include <array>
#include <string_view>

namespace kalvor::testinstrument::named
{
    /** One object is its component and its edit controller, which a host reaches through
        the component. */
    inline constexpr std::string_view instrumentName = "Kalvor Named Test Instrument";

    /** The same, answering every pitch name query with an internal error. */
    inline constexpr std::string_view failingInstrumentName = "Kalvor Failing Names Test Instrument";

    /** Built as most instruments are: its component (the audio processor) and its edit
        controller are separate classes, and the component answers for no unit information.
        It sounds like the others but names its notes differently (see below). */
    inline constexpr std::string_view splitInstrumentName = "Kalvor Split Named Test Instrument";

    inline constexpr std::string_view manufacturerName = "Kalvor Fixtures";

    //==============================================================================
    // Output buses, the same for all three; every note-on sounds on the first three.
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

    //==============================================================================
    // The split instrument's unit "Drums" holds two programs in its list "Kit". Its component
    // keeps the selected program in its state, "Rock Kit" at first, and follows the program
    // parameter while it processes; its controller selects "Jazz Kit" until it is handed the
    // component's state. So only a controller given that state names the notes as played.
    inline constexpr std::array<PitchName, 3> jazzKitNames { { { 36, "Bass Drum" }, { 38, "Snare Brush" }, { 51, "Ride" } } };

    inline constexpr std::array<PitchName, 4> rockKitNames { { { 35, "Kick Tight" },
                                                               { 40, " Snare Rimshot" },
                                                               { 56, "Cloche \xc3\xa0 vache" },
                                                               { 57, "Crash \xf0\x9f\xa5\x81" } } }; // U+1F941, a drum

    inline constexpr int jazzKitProgram = 0; // names jazzKitNames
    inline constexpr int rockKitProgram = 1; // names rockKitNames
    inline constexpr std::array<std::string_view, 2> splitProgramNames { "Jazz Kit", "Rock Kit" };
    inline constexpr int splitComponentProgram = rockKitProgram; // the component's state at first
} // namespace kalvor::testinstrument::named
