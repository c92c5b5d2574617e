#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace kalvor::pluginhost
{
    /** One row of the bulk instrument table: one sound to capture, and where it goes in
        the kit. */
    struct BulkCaptureInstrument
    {
        /** The row is captured in the next run. */
        bool enabled = true;

        /** Pad name of the sound; part of file and folder names. */
        juce::String name;

        /** The note that triggers the sound, 0 to 127. */
        std::int32_t midiNote = 60;

        /** The value of the sweep's controller sent before the note, 0 to 127; none sends
            no controller message. */
        std::optional<std::int32_t> controllerValue;

        /** The device articulation mapping; empty when unmapped. */
        juce::String articulation;

        /** Identifier of an explicit shared mapping; empty when the row stands alone. */
        juce::String mappingGroup;

        /** The pad name of that shared mapping; meaningful only with a mappingGroup. */
        juce::String mappingGroupName;

        /** The pad the sound ends up on: the shared mapping's pad name when the row has a
            mappingGroup, else its own name. */
        const juce::String& destinationPadName() const noexcept
        {
            return mappingGroup.isNotEmpty() ? mappingGroupName : name;
        }

        bool operator== (const BulkCaptureInstrument&) const = default;
    };
} // namespace kalvor::pluginhost
