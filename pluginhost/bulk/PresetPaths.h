#pragma once

// Path tests of the bulk preset store. Folders and files are compared by their weakly
// canonical paths, so links, dot components, doubled separators and (on Windows) letter
// case cannot make one folder look like two, nor a file inside a factory folder look like
// one outside it.

#include "app/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <filesystem>

namespace kalvor::pluginhost
{
    /** The weakly canonical path of the file: its longest existing leading part resolved
        (absolute, links followed, dot components removed, on Windows in the letter case
        the disk holds), the rest appended without dot components. Throws
        std::filesystem::filesystem_error when that fails. */
    std::filesystem::path canonicalPathOf (const juce::File& file);

    /** True when the folder's path is an element-by-element prefix of the path; a folder
        lies within itself. */
    bool isWithinDirectory (const std::filesystem::path& path, const std::filesystem::path& folder);
} // namespace kalvor::pluginhost
