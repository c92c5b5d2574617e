#pragma once

#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/CaptureRequest.h"
#include "pluginhost/engine/PluginOutputMapping.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** The velocity of every capture of a sweep, in sweep order: from the highest velocity
        down to the lowest, each repeated `passes` times in a row, so capture i has velocity
        highest - i / passes and pass i % passes + 1. The settings are taken as valid. */
    std::vector<std::int32_t> buildSweepVelocities (const AutomaticSamplingSettings& settings);

    /** The output buses a sweep's renders capture and watch: the buses of the mapping's
        enabled rows in row order (possibly none), or no selection (every bus) when the
        mapping has no rows. */
    std::optional<std::vector<int>> capturedBusSelection (const PluginOutputMapping& mapping);

    /** Adds the settings' controller change with this value at sample 0: status 0xB0 on
        the settings' channel (clamped to 1 to 16), controller and value in seven bits. */
    void addSettingsControllerChange (juce::MidiBuffer& events, const AutomaticSamplingSettings& settings, std::int32_t value);

    /** One capture request per capture of the sweep, in sweep order: the note (after the
        settings' controller change at sample 0, when they carry a value) from sample 1 to
        the note-off, a silence stop no earlier than the minimum tail after the note-off,
        and the enabled buses of the mapping (every bus when the mapping has no rows).

        Throws std::invalid_argument "Invalid automatic sampling settings: " and the rule
        for settings that fail their validation, whose capture length does not fit a
        32-bit sample count, or whose note-off falls outside the capture. The requests are
        not checked against a session; a mapping without enabled rows gives empty bus
        selections, which the session refuses when the batch starts. */
    std::vector<CaptureRequest> buildVelocitySweepRequests (const AutomaticSamplingSettings& settings,
                                                            const PluginOutputMapping& mapping);
} // namespace kalvor::pluginhost
