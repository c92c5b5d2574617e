#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The audio engine's vocabulary: the names its modules speak in and the bands of its
// graphic equaliser. Built by static initialisation before main() and never modified.

/** The reverb's parameter names, in parameter order. */
extern const std::vector<std::string> reverbParameterNames;

/** Filter-type names to filter-type numbers; the names are case-sensitive. */
extern const std::map<std::string, std::int32_t> filterTypeNames;

/** The commands of the audio-player module. */
extern const std::vector<std::string> audioPlayerCommandNames;

/** The commands of the drum-synth module. */
extern const std::vector<std::string> drumSynthCommandNames;

/** The centre frequencies of the graphic equaliser's bands in hertz, ascending. */
extern const std::vector<double> eqBandFrequencies;

/** The reverb's late-reverb engine setting and the engines it names. */
extern const std::string lateEngineParameterName;
extern const std::string freeverb3LateEngineName;
extern const std::string fdn8LateEngineName;
extern const std::string juceLateEngineName;

// Constants of the engine's modules that carry no vocabulary; built at start-up like the
// tables above.
extern const std::vector<int> engineIndices;
extern const std::map<std::string, std::vector<std::string>> engineNamedLists;
extern const std::map<std::string, std::int64_t> engineNamedValues;
extern const std::wstring engineEmptyWideText;
