#pragma once

// How the preset store puts files on disk: written complete into a temporary file beside
// the target, then published by one rename.

#include <juce_core/juce_core.h>

#include <filesystem>

namespace kalvor::pluginhost
{
    /** Writes the text (UTF-8, no byte-order mark) into the temporary file through a
        32 KB buffered stream and stores it on disk; throws std::runtime_error
        `writeFailure` when it cannot be opened or written and `flushFailure` when it cannot
        be flushed or stored in full. */
    void writePresetTemporaryFile (const juce::File& temporary,
                                   const juce::String& text,
                                   const char* writeFailure,
                                   const char* flushFailure);

    /** Moves a written preset to its destination. With `replace` it takes the place of an
        existing file ("Could not replace the bulk capture preset: " and the system's
        message on failure); without, the rename fails rather than replace anything,
        even a file that appeared after the destination was checked ("Could not save the
        bulk capture preset: " and the system's message). */
    void publishBulkCapturePreset (const juce::File& temporary, const std::filesystem::path& destination, bool replace);
} // namespace kalvor::pluginhost
