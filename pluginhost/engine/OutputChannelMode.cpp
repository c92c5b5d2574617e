/*
 * Converts OutputChannelMode to and from text; every written name parses back to the same mode.
 */
#include "pluginhost/engine/OutputChannelMode.h"
#include "app/TextCase.h"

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
            // A value cast into the enum outside its three members is also written "auto".
            default:
                return "auto";
        }
    }

    std::optional<OutputChannelMode> parseOutputChannelMode (const juce::String& text)
    {
        // Both spellings give automatic, although only "auto" is ever written.
        if (textcase::equalIgnoringCase (text, "auto") || textcase::equalIgnoringCase (text, "automatic"))
            return OutputChannelMode::automatic;

        if (textcase::equalIgnoringCase (text, "mono"))
            return OutputChannelMode::mono;

        if (textcase::equalIgnoringCase (text, "stereo"))
            return OutputChannelMode::stereo;

        // Unknown or empty text yields no mode, and the caller decides what to do.
        return std::nullopt;
    }
} // namespace kalvor::pluginhost
