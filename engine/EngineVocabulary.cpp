/*
 * Defines, once, the name tables, late-engine names and equaliser bands declared in the engine
 * vocabulary header. The modules look up their commands, parameters and filter types by exact
 * string in these tables, and the tables keep their declared order.
 */
#include "engine/EngineVocabulary.h"

// One definition of each table. They are constants, so every reader sees the same values
// whatever unit it sits in.

const std::vector<std::string> reverbParameterNames {
    "dryLevel",
    "stereoWidth",
    "earlyLevel",
    "earlySendLevel",
    "earlyRoomSize",
    "earlyDamping",
    "lateLevel",
    "lateRoomSize",
    "lateDecay",
    "latePredelay",
    "lateDamping",
    "lateDiffusion",
    "lateSpin",
    "lateWander",
    "highPassFreq",
};

// The setting name and the three values it may take are separate strings, so a comparison against
// them matches exact text only.
const std::string lateEngineParameterName = "lateEngine";
const std::string freeverb3LateEngineName = "freeverb3";
const std::string fdn8LateEngineName = "fdn8";
const std::string juceLateEngineName = "juce";

// A lookup by a name not listed, or by a name in other case, finds no entry rather than a default
// type.
const std::map<std::string, std::int32_t> filterTypeNames {
    { "hp", 0 },
    { "band", 1 },
    { "hs", 2 },
    { "lp", 3 },
};

// The audio player's command words; a command is known only if it matches one of these nine
// exactly.
const std::vector<std::string> audioPlayerCommandNames {
    "load",
    "play",
    "stop",
    "seek",
    "looperStart",
    "looperEnd",
    "looperToggle",
    "getStatus",
    "pause",
};

// The ten words the command field of a drum-synth request is matched against.
const std::vector<std::string> drumSynthCommandNames {
    "loadMap",
    "loadKit",
    "noteOn",
    "midiRec",
    "midiStop",
    "midiPlay",
    "midiLoop",
    "audioRec",
    "audioStop",
    "getState",
};

// Rounded third-octave centres from 20 Hz up; the band between 20 and 31 Hz is not there.
const std::vector<double> eqBandFrequencies {
    20.0,
    31.0,
    40.0,
    50.0,
    62.0,
    80.0,
    100.0,
    125.0,
    160.0,
    200.0,
    250.0,
    320.0,
    400.0,
    500.0,
    640.0,
    800.0,
    1000.0,
    1300.0,
    1600.0,
    2000.0,
    2500.0,
    3100.0,
    4000.0,
    5000.0,
    6000.0,
    8000.0,
    10000.0,
    13000.0,
    16000.0,
    20000.0
};

// The index list holds 0, 1 and 2; both maps and the wide string start empty and, being const,
// stay so.
const std::vector<int> engineIndices { 0, 1, 2 };
const std::map<std::string, std::vector<std::string>> engineNamedLists;
const std::map<std::string, std::int64_t> engineNamedValues;
const std::wstring engineEmptyWideText;
