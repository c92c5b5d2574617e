#include "pluginhost/engine/OutputChannelMode.h"

namespace kalvor::pluginhost
{
    juce::String outputChannelModeName (OutputChannelMode mode)
    {
        switch (mode)
        {
            case OutputChannelMode::mono:
                return "mono";
            case OutputChannelMode::stereo:
                return "stereo";
            case OutputChannelMode::automatic:
            default:
                return "auto";
        }
    }

    std::optional<OutputChannelMode> parseOutputChannelMode (const juce::String& text)
    {
        if (text.equalsIgnoreCase ("auto") || text.equalsIgnoreCase ("automatic"))
            return OutputChannelMode::automatic;

        if (text.equalsIgnoreCase ("mono"))
            return OutputChannelMode::mono;

        if (text.equalsIgnoreCase ("stereo"))
            return OutputChannelMode::stereo;

        return std::nullopt;
    }
} // namespace kalvor::pluginhost
