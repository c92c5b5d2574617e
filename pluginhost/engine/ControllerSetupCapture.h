#pragma once

#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/CaptureRequest.h"
#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/PluginOutputMapping.h"

#include <optional>

namespace kalvor::pluginhost
{
    /** The prefix of every set-up validation message. */
    inline constexpr const char* invalidControllerSetupPrefix = "Invalid plug-in controller setup: ";

    /** The render that moves the plug-in's controller to the settings' value before a sweep
        samples notes at that position: the controller change alone at sample 0, at least
        0.1 s for it to settle, then a silence stop over the mapping's enabled buses (every
        bus when the mapping has no rows). None when the settings carry no controller value.

        Throws std::invalid_argument with invalidControllerSetupPrefix and the first failing
        rule for settings that cannot describe such a render. */
    std::optional<CaptureRequest> makeControllerSetupRequest (const AutomaticSamplingSettings& settings,
                                                              const PluginOutputMapping& mapping);

    /** Checks the capture of a set-up request: a render the silence stop cut short is fine;
        one that ran its whole length must end with the request's hold time of quiet (or
        have been silent throughout), since a groove or a held sound would play into every
        capture that follows.

        Throws std::invalid_argument (with invalidControllerSetupPrefix) for a request or
        capture that does not fit together, and std::runtime_error when the plug-in did not
        fall silent. */
    void validateControllerCapture (const CaptureRequest& request, const CaptureResult& result);
} // namespace kalvor::pluginhost
