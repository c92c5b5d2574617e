#pragma once

// Internal to the kit editor: what the pads and the kit view show of a sound project.

#include <filesystem>
#include <juce_core/juce_core.h>
#include <optional>

namespace kiteditor::detail
{
    /** What the kit editor shows of a sound project. */
    struct SoundProjectSummary
    {
        /** Its "name", when it is text. */
        std::optional<juce::String> name;
        /** The text entries of its "mixerInputs", in order. */
        juce::StringArray mixerInputs;
    };

    /** Reads the project's "name" and "mixerInputs". Views read it on the message thread at
        every rebuild, so it reads without the reader's pause between attempts; anything but
        a non-empty regular file is never opened (a pipe would block), and any failure
        leaves the summary empty. */
    SoundProjectSummary readSoundProjectSummary (const std::filesystem::path& file);

    /** The file's name up to its last dot. */
    juce::String fileNameWithoutExtension (const std::filesystem::path& file);
} // namespace kiteditor::detail
