#include "pluginhost/engine/AutomaticSamplingResult.h"

#include <utility>

namespace kalvor::pluginhost
{
    AutomaticSamplingResult::AutomaticSamplingResult (AutomaticSamplingResult&& other) noexcept
    {
        *this = std::move (other);
    }

    AutomaticSamplingResult& AutomaticSamplingResult::operator= (AutomaticSamplingResult&& other) noexcept
    {
        if (this == &other)
            return *this;

        // Each field is taken with its default left behind, so whoever kept the old result
        // finds nothing in it rather than half of it.
        passes = std::exchange (other.passes, 0);
        maxRoundRobins = std::exchange (other.maxRoundRobins, 0);
        captureDirectory = std::exchange (other.captureDirectory, juce::File());
        outputBuses = std::exchange (other.outputBuses, {});
        captureVelocities = std::exchange (other.captureVelocities, {});
        retainedCaptureIndices = std::exchange (other.retainedCaptureIndices, {});
        removedDuplicateCaptureIndices = std::exchange (other.removedDuplicateCaptureIndices, {});
        duplicateRemovalEnabled = std::exchange (other.duplicateRemovalEnabled, false);
        similarity = std::exchange (other.similarity, {});
        reportFile = std::exchange (other.reportFile, juce::File());
        clipping = std::exchange (other.clipping, {});
        return *this;
    }
} // namespace kalvor::pluginhost
