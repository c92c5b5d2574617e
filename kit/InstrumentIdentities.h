#pragma once

// Identities and names of a kit's instruments, and the small lookups over an
// instrument's articulations that the kit view uses.

#include <filesystem>
#include <juce_core/juce_core.h>
#include <rapidjson/document.h>
#include <string>

namespace kitdocument
{
    /** Gives every instrument without a "studioId" a new random UUID (dashed, lower case).
    True when any was added. Throws the validator's message for an invalid kit and
    "Convert the kit before assigning instrument identities." for a legacy one. */
    bool assignInstrumentIdentities (rapidjson::Document& kit);

    /** Names every instrument whose "name" is missing or blank: from the "name" of its first
    sound project, else that project's file name, else "Instrument <n>". Relative sound
    paths are taken from the kit file's folder (an empty kit file resolves none). True
    when any name was set. Throws like assignInstrumentIdentities, the legacy message
    being "Convert the kit to instruments before assigning instrument names." */
    bool assignInstrumentNames (rapidjson::Document& kit, const juce::File& kitFile);

    /** The articulation whose sound and colour the pad shows: the first with a non-empty
    "soundPath", else the first one; null when there is none. */
    const rapidjson::Value* representativeArticulation (const rapidjson::Value& instrument);
    rapidjson::Value* representativeArticulation (rapidjson::Value& instrument);

    /** True when some articulation's "soundPath" (relative ones joined to the kit file's
    folder when the kit file is given) equals the sound project's path, compared
    lexically element by element without touching the disk. One that may not be opened
    here (isLocalStoredPath) equals none. */
    bool anyArticulationUsesSound (rapidjson::Value::ConstValueIterator first,
                                   rapidjson::Value::ConstValueIterator last,
                                   const std::filesystem::path& kitFile,
                                   const std::filesystem::path& soundProject);

    /** True when some articulation's mapping key equals `key` byte for byte. */
    bool anyArticulationHasMappingKey (rapidjson::Value::ConstValueIterator first,
                                       rapidjson::Value::ConstValueIterator last,
                                       const std::string& key);
} // namespace kitdocument
