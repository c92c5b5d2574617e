#pragma once

#include "pluginhost/engine/AutomaticSamplingResult.h"

#include <cstdint>
#include <juce_core/juce_core.h>

namespace kalvor::pluginhost
{
    /** The four-line sentence of a sweep in which no mapped bus carried audio; a finished
        sweep throws it and the result check returns it. */
    juce::String noAudioReachedMappedBusesMessage();

    /** The first reason why a sweep's result must not be imported, or an empty string:
        the velocity range, passes and round-robin limit, the velocity of every capture,
        the retained and removed captures accounting for the whole sweep, every output bus
        holding the same retained captures, and each retained file present on disk.
        Never throws; the main screen shows the text and the bulk export raises it. */
    juce::String validateSamplingResult (const AutomaticSamplingResult& result,
                                         std::int32_t highestVelocity,
                                         std::int32_t lowestVelocity);

    /** The duplicate summary shown after an import: how many captures were duplicates and,
        for the first eight groups, the velocity (and pass) of their first ten members; then,
        after a blank line, the clipping warning when the plug-in played above full scale. */
    juce::String formatSimilaritySummary (const AutomaticSamplingResult& result);
} // namespace kalvor::pluginhost
