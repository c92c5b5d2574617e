#pragma once

// The kit archive (".kit-zip"): every file of an exported kit folder in one ZIP file. The
// archive is written to a temporary file beside the target and then published by a move
// that never replaces, or, once the user confirmed it, by replacing the old archive.

#include <functional>
#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** Writes the archive of `exportFolder` to `target`: one deflated entry per regular file,
        named by its "/"-separated path inside the folder. `progress` (and `onProgress` when
        set) goes 0, then the share of source bytes read up to 0.999, then 0.999 when the
        archive is complete and 1.0 once it is published. A source that changes while it is
        read fails the export. Throws std::runtime_error with the sentence to show; the
        target is then untouched and no temporary file remains. Runs on the calling thread. */
    void writeKitArchive (const juce::File& exportFolder,
                          const juce::File& target,
                          bool overwrite,
                          double& progress,
                          const std::function<void (double)>& onProgress);

    /** Whether a regular file is at the target (not following a symbolic link). Throws
        "Could not inspect kit archive '<target>': <reason>" or "Kit archive target is not a
        regular file: '<target>'" for anything else there. */
    bool kitArchiveTargetExists (const juce::File& target);

    /** Throws "Archive already exists. Export again to confirm overwriting: <target>" when an
        archive is at the target and overwriting was not confirmed. */
    void throwArchiveExists (const juce::File& target, bool overwrite);
} // namespace kalvor::studio
