/*
 * Builds, checks and carries forward the table mapping a plug-in's output buses to mixer inputs
 * and track names. makeDefaultOutputMapping creates one row per detected bus;
 * validateOutputMapping lists every problem that blocks capture, and firstOutputMappingProblem
 * returns just the first message. carryOverOutputMapping and keepDetectedLayouts copy the user's
 * choices and earlier stereo results onto a freshly detected mapping, matching rows by bus index.
 */
#include "pluginhost/engine/PluginOutputMapping.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    OutputBusMapping* PluginOutputMapping::findOutput (int busIndex)
    {
        const auto row = std::find_if (outputs.begin(), outputs.end(), [busIndex] (const OutputBusMapping& output)
                                       { return output.busIndex == busIndex; });
        return row != outputs.end() ? &*row : nullptr;
    }

    const OutputBusMapping* PluginOutputMapping::findOutput (int busIndex) const
    {
        // The search itself writes nothing, so the const overload reuses the mutable one.
        return const_cast<PluginOutputMapping*> (this)->findOutput (busIndex);
    }
} // namespace kalvor::pluginhost

#include "app/MixerInputs.h"

namespace kalvor::pluginhost
{
    namespace
    {
        bool isKnownMixerInput (const juce::String& name)
        {
            // A name that mixerInputNumber turns into 0 counts as no mixer input.
            return mixerInputNumber (name.toStdString()) != 0;
        }

        int defaultChannelCount (const OutputBusInfo& bus)
        {
            auto count = bus.enabled ? bus.channelCount : bus.lastEnabledChannelCount;
            // A disabled bus uses its last enabled count; if that is 0, the default layout size is
            // used, e.g. 2 for a stereo default.
            return count != 0 ? count : bus.defaultLayout.size();
        }
    } // namespace

    PluginOutputMapping makeDefaultOutputMapping (const juce::PluginDescription& description,
                                                  const std::vector<OutputBusInfo>& buses)
    {
        PluginOutputMapping mapping;
        mapping.schemaVersion = 1;
        mapping.presetName = description.name;
        mapping.plugin = makePluginIdentity (description);

        for (const auto& bus : buses)
        {
            OutputBusMapping row;
            row.busIndex = bus.index;
            row.busIdentifier = "output-bus:" + juce::String (bus.index);
            // An unnamed bus is numbered from one, so bus index 0 becomes "Output 1".
            row.pluginBusName = bus.name.isNotEmpty() ? bus.name : "Output " + juce::String (bus.index + 1);
            row.sourceChannelCount = defaultChannelCount (bus);
            row.trackName = row.pluginBusName;
            // Only a one-channel bus is set to mono up front; every other count is left to
            // automatic detection.
            row.stereoVerdict = row.sourceChannelCount == 1 ? OutputChannelMode::mono : OutputChannelMode::automatic;
            mapping.outputs.push_back (std::move (row));
        }

        return mapping;
    }

    std::vector<OutputMappingProblem> validateOutputMapping (const PluginOutputMapping& mapping)
    {
        // An empty mapping yields only this single problem, not tied to any bus (-1).
        if (mapping.outputs.empty())
            return { { "The plug-in exposes no capturable output buses.", OutputMappingField::general, -1 } };

        std::vector<OutputMappingProblem> problems;
        bool anyAssigned = false;
        bool hasReference = false;

        for (const auto& row : mapping.outputs)
        {
            // Messages number buses from one.
            const auto bus = juce::String (row.busIndex + 1);
            const auto report = [&] (const juce::String& message, OutputMappingField field)
            { problems.push_back ({ message, field, row.busIndex }); };

            // Each row is either marked unused, enabled, or undecided; an undecided row is always
            // a problem.
            if (row.explicitlyUnused)
            {
                if (row.enabled || row.mixerInput.isNotEmpty())
                    report ("Bus " + bus + " is marked unused but still assigned for capture.", OutputMappingField::mixerInput);
            }
            else if (row.enabled)
            {
                anyAssigned = true;

                // A reference counts only when its row also has a known mixer input and at least
                // one channel.
                if (row.roundRobinReference && isKnownMixerInput (row.mixerInput) && row.sourceChannelCount > 0)
                    hasReference = true;

                if (row.trackName.trim().isEmpty())
                    report ("Bus " + bus + " needs a Kalvor track name.", OutputMappingField::trackName);

                if (! isKnownMixerInput (row.mixerInput))
                    report ("Bus " + bus + " needs a Kalvor mixer input.", OutputMappingField::mixerInput);

                if (row.sourceChannelCount <= 0)
                    report ("Bus " + bus + " has no available audio channels.", OutputMappingField::general);
            }
            else
            {
                report ("Assign a Kalvor mixer input to bus " + bus + " or set it to Unused.", OutputMappingField::mixerInput);
            }
        }

        // Added only when no other problem exists, e.g. when every row is marked unused.
        if (! anyAssigned && problems.empty())
            problems.push_back ({ "Assign a mixer input to at least one plug-in output bus.", OutputMappingField::mixerInput, -1 });

        // Reported in addition to any other problem whenever no row qualifies as a reference.
        if (! hasReference)
            problems.push_back ({ "Mark at least one assigned output as an RR reference for round robin grouping.", OutputMappingField::roundRobinReference, -1 });

        return problems;
    }

    juce::String firstOutputMappingProblem (const PluginOutputMapping& mapping)
    {
        const auto problems = validateOutputMapping (mapping);
        return problems.empty() ? juce::String() : problems.front().message;
    }

    int carryOverOutputMapping (const PluginOutputMapping& previous, PluginOutputMapping& fresh)
    {
        int carried = 0;

        for (auto& row : fresh.outputs)
        {
            if (const auto* earlier = previous.findOutput (row.busIndex))
            {
                // Only the user's choices are copied; the channel count, bus name and stereo
                // results stay as freshly detected.
                row.enabled = earlier->enabled;
                row.explicitlyUnused = earlier->explicitlyUnused;
                row.roundRobinReference = earlier->roundRobinReference;
                row.trackName = earlier->trackName;
                row.mixerInput = earlier->mixerInput;
                row.channelMode = earlier->channelMode;
                ++carried;
            }
        }

        // Without any matching row, the order and the preset name stay as freshly built.
        if (carried == 0)
            return 0;

        const auto previousPosition = [&previous] (int busIndex)
        {
            const auto& rows = previous.outputs;
            const auto found = std::find_if (rows.begin(), rows.end(), [busIndex] (const OutputBusMapping& row)
                                             { return row.busIndex == busIndex; });
            return static_cast<std::size_t> (found - rows.begin()); // the row count when absent
        };

        // Matched rows take their previous order and new buses follow in fresh order, e.g.
        // previous rows 2, 0 and fresh 0, 1, 2 give 2, 0, 1.
        std::stable_sort (fresh.outputs.begin(), fresh.outputs.end(), [&] (const OutputBusMapping& a, const OutputBusMapping& b)
                          { return previousPosition (a.busIndex) < previousPosition (b.busIndex); });

        fresh.presetName = previous.presetName;
        return carried;
    }

    void keepDetectedLayouts (const PluginOutputMapping& previous, PluginOutputMapping& fresh)
    {
        for (auto& bus : fresh.outputs)
        {
            // Earlier stereo results are kept only while the channel count is unchanged; otherwise
            // the fresh row keeps its own verdict.
            if (const auto* earlier = previous.findOutput (bus.busIndex);
                earlier != nullptr && earlier->sourceChannelCount == bus.sourceChannelCount)
            {
                bus.stereoVerdict = earlier->stereoVerdict;
                bus.largestStereoDifference = earlier->largestStereoDifference;
            }
        }
    }
} // namespace kalvor::pluginhost
