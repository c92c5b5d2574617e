#pragma once

#include <cstddef>
#include <filesystem>
#include <juce_core/juce_core.h>
#include <optional>

/** How replacing a file's contents failed: the step that failed and the system's reason. */
struct FileReplacementFailure
{
    enum class Step
    {
        /** The temporary file beside the target could not be created. */
        createTemporary,
        /** The bytes did not all reach the temporary file, or could not be stored. */
        write,
        /** The temporary file could not be renamed over the target. */
        replace
    };

    Step step;
    juce::String reason;
};

/** Replaces a file's contents so that it never holds a part of them.

    The bytes go into a new hidden file beside the target (a TargetTemporaryFile, which
    first clears what killed writes of the same target left) through
    CheckedFileOutputStream, which notices a short or failed write (a full disk, a size
    limit); once the system has stored them, that file is renamed over the target in one
    step and the folder is stored. Afterwards the target holds either its old bytes or all
    of the new ones, and the temporary file is gone.
    Returns the failure, or nothing when the target holds the new bytes. */
std::optional<FileReplacementFailure> replaceFileContents (const std::filesystem::path& target, const void* data, std::size_t size);
