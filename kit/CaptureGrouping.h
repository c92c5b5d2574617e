#pragma once

// The parts of captured-sound grouping that the kit document owns: controller ranges
// derived from capture values, and the standard mapping names the editors offer.

#include "kit/CtrlRange.h"

#include <juce_core/juce_core.h>
#include <vector>

namespace kalvor::pluginhost::capturegrouping
{
    /** One range per captured controller value (0..127), in ascending order of value: each
    boundary lies midway between neighbouring values, converted to percent. Throws when
    a value is out of range, repeated, or would make a range narrower than 2 %. */
    std::vector<kitdocument::CtrlRange> controllerRangesFromValues (std::vector<int> values);

    /** The 24 standard articulation names offered as mappings, built once and never changed. */
    const std::vector<juce::String>& standardArticulationNames();
} // namespace kalvor::pluginhost::capturegrouping
