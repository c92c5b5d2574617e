#pragma once

// File and folder helpers shared by the main screen's workflows: the folders choosers
// start in, and remembering the folder of a chosen file in the settings. Chosen files and
// paths pass between each other through app/Utf8Text.h (fileOf, pathOf), which keeps every
// character of a name.

#include "app/Utf8Text.h"

#include <filesystem>
#include <juce_core/juce_core.h>

namespace screenfiles
{
    /** Where a chooser starts: the remembered folder, else the process's current one. */
    juce::File chooserStart (const std::filesystem::path& remembered);

    /** The folder of the settings file, under which drafts live. */
    std::filesystem::path applicationDataFolder();

    /** Makes the chosen file's folder the remembered one and saves the settings at once.
        A settings file that cannot be written is logged: the workflow goes on. */
    void rememberFolderOf (std::filesystem::path& setting, const juce::File& chosen);
} // namespace screenfiles
