/*
 * Edits one bus row's capture state: it assigns or clears a mixer input, marks the bus unused, and
 * folds live left/right differences into the row's largest difference and its verdict.
 */
#include "pluginhost/engine/OutputBusMapping.h"

#include "app/MixerInputs.h"

#include <cmath>

namespace kalvor::pluginhost
{
    bool OutputBusMapping::setMixerInput (const juce::String& name)
    {
        const auto trimmed = name.trim();

        if (trimmed.isEmpty())
        {
            mixerInput.clear();
            enabled = false;
            explicitlyUnused = false;
            return true;
        }

        // A number of 0 is taken as an unknown name, and it leaves every field as it was.
        if (mixerInputNumber (trimmed.toStdString()) == 0)
            return false;

        mixerInput = trimmed;
        enabled = true;
        explicitlyUnused = false;
        return true;
    }

    void OutputBusMapping::markUnused()
    {
        enabled = false;
        explicitlyUnused = true;
        mixerInput.clear();
    }

    bool OutputBusMapping::observeStereoDifference (double difference, double threshold)
    {
        // Rows of any other width and negative or non-finite numbers are ignored and report no
        // change.
        if (sourceChannelCount != 2
            || ! std::isfinite (difference) || difference < 0.0
            || ! std::isfinite (threshold) || threshold < 0.0)
            return false;

        bool changed = false;

        if (! largestStereoDifference.has_value() || difference > *largestStereoDifference)
        {
            largestStereoDifference = difference;
            changed = true;
        }

        // Below the threshold the verdict only moves from not measured to mono, and a stereo
        // verdict stays. With a threshold of 0.001, for example, 0.0004 turns automatic into mono
        // and a later 0.002 turns it stereo.
        if (difference < threshold)
        {
            if (stereoVerdict == OutputChannelMode::automatic)
            {
                stereoVerdict = OutputChannelMode::mono;
                changed = true;
            }
        }
        else if (stereoVerdict != OutputChannelMode::stereo)
        {
            // Once a bus has shown stereo content it stays stereo.
            stereoVerdict = OutputChannelMode::stereo;
            changed = true;
        }

        return changed;
    }
} // namespace kalvor::pluginhost
