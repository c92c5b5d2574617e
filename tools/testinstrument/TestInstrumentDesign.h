#pragma once

// What the test instrument does, in numbers: shared by the plug-in and by the tests that
// host it, so that a test states its expectations in the instrument's own terms.

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace kalvor::testinstrument
{
    inline constexpr std::string_view instrumentName = "Kalvor Test Instrument";
    inline constexpr std::string_view plainInstrumentName = "Kalvor Plain Test Instrument";
    inline constexpr std::string_view effectName = "Kalvor Test Effect";
    inline constexpr std::string_view manufacturerName = "Kalvor Fixtures";

    //==============================================================================
    // Output buses (the instrument has no inputs).
    inline constexpr int mainBus = 0; // "Main", stereo, channels clearly differ
    inline constexpr int kickBus = 1; // "Kick", mono
    inline constexpr int snareBus = 2; // "Snare", stereo, identical channels
    inline constexpr int unnamedBus = 3; // mono, no name; the kick at velocities up to unnamedBusTopVelocity
    inline constexpr int ambienceBus = 4; // "Ambience", four channels, disabled by default
    inline constexpr int busCount = 5;

    inline constexpr std::array<std::string_view, busCount> busNames { "Main", "Kick", "Snare", "", "Ambience" };
    inline constexpr std::array<int, busCount> busChannels { 2, 1, 2, 1, 4 };
    inline constexpr int unnamedBusTopVelocity = 122;

    //==============================================================================
    // Notes. Every other note is silent.
    inline constexpr int kickNote = 36; // Kick, Main, Ambience (and the unnamed bus)
    inline constexpr int snareNote = 38; // Snare, Main, Ambience
    inline constexpr int hiHatNote = 42; // Main: constant magnitude for exactly its ring time
    inline constexpr int sustainNote = 60; // Main: sounds while held on its channel

    inline constexpr double kickSeconds = 0.25;
    inline constexpr double snareSeconds = 0.18;

    /** After a note-off of the sustained note, its channel's tone fades to exact 0 in this time. */
    inline constexpr double sustainReleaseSeconds = 0.005;

    /** Velocities up to this one are silent. */
    inline constexpr int highestSilentVelocity = 4;

    /** The velocity layers' lowest velocities: 5-31, 32-63, 64-95, 96-127. Within a layer the
        waveform is the same, scaled by velocity / 127 and started velocityOnsetSamples late. */
    inline constexpr std::array<int, 4> layerStarts { 5, 32, 64, 96 };

    constexpr int velocityLayer (int velocity)
    {
        return velocity >= 96 ? 3 : velocity >= 64 ? 2
                                : velocity >= 32   ? 1
                                                   : 0;
    }

    constexpr int velocityOnsetSamples (int velocity) { return velocity & 3; }

    /** A kick or snare hit's length in samples; the hit is exactly 0.0f from here on. */
    inline int hitLengthSamples (int note, double sampleRate)
    {
        return static_cast<int> (std::lround ((note == kickNote ? kickSeconds : snareSeconds) * sampleRate));
    }

    //==============================================================================
    // Controllers (on any channel).
    inline constexpr int hiHatController = 4; // sets the hi-hat's ring time; a change chokes it
    inline constexpr int droneController = 20; // >= 64 starts a never-ending drone on Main, < 64 stops it
    inline constexpr int clickController = 21; // any value: a click on Main of clickSeconds
    inline constexpr int emitNoteController = 22; // value v: the instrument emits a note-on v itself

    inline constexpr double clickSeconds = 0.02;

    /** Note-ons the instrument emits by itself (controller 22, the "Emit note" parameter,
        the editor's pad) use this channel and velocity; the pad emits padNote. */
    inline constexpr int emittedChannel = 10;
    inline constexpr int emittedVelocity = 100;
    inline constexpr int padNote = snareNote;

    //==============================================================================
    // The hi-hat's ring time by its mode ("Hi-hat mode" parameter).
    enum class HiHatMode
    {
        plateaus = 0, // 0.40 s for controller values 0-63, 0.80 s for 64-127
        flat = 1, // 0.40 s for every value
        ramp = 2, // 0.10 s + 0.005 s per value
        ringing = 3 // flat, but the "Hi-hat ringing value" rings until controller 4 moves
    };

    /** With "Round robin" on, successive hi-hat hits ring this much longer, then shorter. */
    inline constexpr double hiHatRoundRobinSeconds = 0.002;

    /** The ring time in seconds, or a negative number for a hit that rings until choked. */
    constexpr double hiHatRingSeconds (HiHatMode mode, int controllerValue, int ringingValue)
    {
        switch (mode)
        {
            case HiHatMode::flat:
                return 0.40;
            case HiHatMode::ramp:
                return 0.10 + 0.005 * controllerValue;
            case HiHatMode::ringing:
                return controllerValue == ringingValue ? -1.0 : 0.40;
            case HiHatMode::plateaus:
            default:
                return controllerValue < 64 ? 0.40 : 0.80;
        }
    }

    //==============================================================================
    // Parameters, found by name among the instrument's parameters. Every one takes whole
    // values from 0 to its maximum.
    struct ParameterDesign
    {
        std::string_view id;
        std::string_view name;
        int maximum;
        int defaultValue;
    };

    inline constexpr ParameterDesign latencyParameter { "latency", "Latency", 4096, 0 }; // reported and applied as an exact delay
    inline constexpr ParameterDesign muteParameter { "mute", "Mute", 1, 0 }; // exact silence; MIDI is still handled
    inline constexpr ParameterDesign roundRobinParameter { "roundRobin", "Round robin", 1, 0 }; // successive hits of a note alternate two variants
    inline constexpr ParameterDesign reportParameter { "report", "Report", 1, 0 }; // Main carries what the instrument was told
    inline constexpr ParameterDesign lockLayoutParameter { "lockLayout", "Lock layout", 1, 0 }; // every layout but the current one is refused
    inline constexpr ParameterDesign hiHatModeParameter { "hiHatMode", "Hi-hat mode", 3, 0 }; // a HiHatMode
    inline constexpr ParameterDesign hiHatRingingValueParameter { "hiHatRingingValue", "Hi-hat ringing value", 127, 64 };
    inline constexpr ParameterDesign emitNoteParameter { "emitNote", "Emit note", 128, 0 }; // a change to n >= 1 emits note n - 1
    inline constexpr ParameterDesign noEditorParameter { "noEditor", "No editor", 1, 0 };
    inline constexpr ParameterDesign editorResizableParameter { "editorResizable", "Editor resizable", 1, 0 }; // read when the editor opens
    inline constexpr ParameterDesign editorSizeParameter { "editorSize", "Editor size", 3, 0 }; // an open editor resizes itself to follow it

    inline constexpr std::array<ParameterDesign, 11> parameters {
        latencyParameter,
        muteParameter,
        roundRobinParameter,
        reportParameter,
        lockLayoutParameter,
        hiHatModeParameter,
        hiHatRingingValueParameter,
        emitNoteParameter,
        noEditorParameter,
        editorResizableParameter,
        editorSizeParameter,
    };

    //==============================================================================
    // The editor: smaller than 240 x 180; resizable (when asked) from its smallest size up
    // with a fixed 4:3 aspect ratio.
    struct EditorSize
    {
        int width;
        int height;
    };

    inline constexpr std::array<EditorSize, 4> editorSizes { { { 200, 150 }, { 320, 240 }, { 400, 300 }, { 640, 480 } } };
    inline constexpr EditorSize editorMaximumSize { 1600, 1200 };
    inline constexpr double editorAspectRatio = 4.0 / 3.0;

    //==============================================================================
    // The report: with "Report" on, Main's left channel carries, sample by sample, the play
    // head's time in samples (-1 without one), and its right channel a code of the rest.
    inline constexpr int reportNonRealtime = 1;
    inline constexpr int reportPlaying = 2;
    inline constexpr int reportHostTime = 4;
    inline constexpr int reportPrepareShift = 3; // prepareToPlay calls, 0-255
    inline constexpr int reportResetShift = 11; // reset calls, 0-255

    struct Report
    {
        std::int64_t timeInSamples = -1;
        bool nonRealtime = false;
        bool playing = false;
        bool hostTime = false;
        int prepareCount = 0;
        int resetCount = 0;
    };

    constexpr int encodeReport (bool nonRealtime, bool playing, bool hostTime, int prepareCount, int resetCount)
    {
        const auto clampCount = [] (int count)
        { return count < 0 ? 0 : count > 255 ? 255
                                             : count; };

        return (nonRealtime ? reportNonRealtime : 0) | (playing ? reportPlaying : 0) | (hostTime ? reportHostTime : 0)
               | (clampCount (prepareCount) << reportPrepareShift) | (clampCount (resetCount) << reportResetShift);
    }

    inline Report decodeReport (float left, float right)
    {
        const auto code = static_cast<int> (right);
        return { static_cast<std::int64_t> (left),
                 (code & reportNonRealtime) != 0,
                 (code & reportPlaying) != 0,
                 (code & reportHostTime) != 0,
                 (code >> reportPrepareShift) & 255,
                 (code >> reportResetShift) & 255 };
    }
} // namespace kalvor::testinstrument
