#pragma once

#include <filesystem>

/** Packs every file under `folder` (hidden ones too) into the ZIP archive `archive`,
    each entry named by its path relative to the folder with "/" separators, deflated at
    level 9 by JUCE's ZIP builder and stamped with the file's modification time, in the
    order of their names. `progress` (may be null) moves from 0 to 1 as entries are
    written; it is written on the calling thread only.

    The archive is written into a temporary file beside it and moved over it only once it
    is complete and stored, so an existing archive is replaced only by a whole new one.
    An empty folder at the archive's place is removed first; a folder with files in it
    fails with std::filesystem::filesystem_error. A failed write throws std::runtime_error. */
void zipFolder (const std::filesystem::path& folder, const std::filesystem::path& archive, double* progress);
