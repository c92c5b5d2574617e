#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kitdocument
{
    /** The top-level "name" of a sound project file; nothing for a missing, unreadable or
        invalid file, or for anything but a regular file (a pipe or a device named by a
        kit would block the reader). Reads once and never waits for a writer: a broken
        project only means falling back to another name source. */
    std::optional<std::string> readSoundProjectName (const std::filesystem::path& project);
} // namespace kitdocument
