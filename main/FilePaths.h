#pragma once

// Paths passed between the framework's file objects and std::filesystem through wide
// characters, so that every character of a file name survives.

#include <filesystem>
#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** The path as the framework's file object. */
    juce::File toJuceFile (const std::filesystem::path& path);

    /** The framework's file as a path. */
    std::filesystem::path toPath (const juce::File& file);

    /** Where a chooser starts: the remembered folder, else the process's current one. */
    juce::File chooserStart (const std::filesystem::path& remembered);
} // namespace kalvor::studio
