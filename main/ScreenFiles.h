#pragma once

// File and folder helpers shared by the main screen's workflows: paths that keep every
// character of a chosen file's name, the folders choosers start in, and remembering the
// folder of a chosen file in the settings.

#include <filesystem>
#include <juce_core/juce_core.h>

namespace screenfiles
{
    /** A framework file as a path, every character of its name kept (UTF-8). */
    std::filesystem::path toPath (const juce::File& file);

    /** A path as a framework file, every character of its name kept. */
    juce::File toFile (const std::filesystem::path& path);

    /** Where a chooser starts: the remembered folder, else the process's current one. */
    juce::File chooserStart (const std::filesystem::path& remembered);

    /** The folder of the settings file, under which drafts live. */
    std::filesystem::path applicationDataFolder();

    /** Makes the chosen file's folder the remembered one and saves the settings at once.
        A settings file that cannot be written is logged: the workflow goes on. */
    void rememberFolderOf (std::filesystem::path& setting, const juce::File& chosen);
} // namespace screenfiles
