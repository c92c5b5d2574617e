#pragma once

#include "pluginhost/engine/CaptureResult.h"
#include "pluginhost/engine/OutputProbe.h"
#include "pluginhost/engine/PluginOutputMapping.h"

namespace kalvor::pluginhost
{
    /** Adds the evidence of one probe hit to a mapping that collects it over several notes:
        the hit is analysed against a copy of the mapping, and every captured bus the
        mapping has takes the channel count found, becomes mono when it has one channel
        and nothing was measured, and otherwise takes its measured stereo difference as
        live evidence does (the largest kept; stereo from any hit wins, mono only settles
        an undecided bus). Throws what the probe analysis throws. */
    void mergeOutputProbe (PluginOutputMapping& evidence, const CaptureResult& probe, const OutputProbeSettings& settings);
} // namespace kalvor::pluginhost
