#pragma once

#include "app/RegularFiles.h"
#include "pluginhost/bulk/BulkCaptureConfiguration.h"

namespace kalvor::pluginhost
{
    /** The configuration in the form presets store it: it passes the non-strict
        configuration check, then carries 44100 Hz and passes the check again. Throws
        std::invalid_argument "Invalid bulk capture preset: " and the problem. */
    BulkCaptureConfiguration prepareBulkCapturePreset (BulkCaptureConfiguration configuration);

    /** The text of a preset file (format "kalvor-bulk-capture", schema 2) for the
        configuration, as the framework writes JSON with "\n" line ends. Throws as
        prepareBulkCapturePreset for a configuration that cannot be stored. */
    juce::String writeBulkCapturePresetJson (const BulkCaptureConfiguration& configuration);

    /** The configuration a preset file (schema 1 or 2) holds, prepared as stored. Throws
        std::invalid_argument beginning "Invalid bulk capture preset: " at the first
        problem, in reading order; text nested deeper than a preset can be is refused
        before it is parsed. With FinalLink::refuse, a file that is a symbolic link when it
        is opened counts as missing. */
    BulkCaptureConfiguration readBulkCapturePresetJson (const juce::File& file, studio::FinalLink finalLink = studio::FinalLink::follow);
} // namespace kalvor::pluginhost
