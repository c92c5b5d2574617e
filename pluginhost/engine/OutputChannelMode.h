#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace kalvor::pluginhost
{
    /** How a bus's audio is stored: the user's choice, and also the verdict of a
        measurement (automatic then means "not measured"). Stored as a 32-bit int. */
    enum class OutputChannelMode : std::int32_t
    {
        automatic = 0,
        mono = 1,
        stereo = 2
    };

    /** "auto", "mono" or "stereo"; any value other than mono and stereo is written "auto". */
    juce::String outputChannelModeName (OutputChannelMode mode);

    /** The mode a text names: "auto" or "automatic", "mono", "stereo", in any case. */
    std::optional<OutputChannelMode> parseOutputChannelMode (const juce::String& text);
} // namespace kalvor::pluginhost
