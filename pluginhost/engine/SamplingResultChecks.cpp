/*
 * Checks that an automatic sampling result matches the requested velocity range, and formats the
 * duplicate summary shown for it. validateSamplingResult returns an empty string on success, or
 * the first failing check's message. The checks run in order: the ranges, the sweep's length and
 * velocity order, the output buses and retained captures, and finally each bus's retained files.
 * The order matters because the bus check indexes velocities by retained capture index, which
 * earlier checks have already confined to the sweep. formatSimilaritySummary counts the duplicates
 * and lists a bounded number of groups, each with a bounded number of labels.
 */
#include "pluginhost/engine/SamplingResultChecks.h"

#include <algorithm>
#include <vector>

namespace kalvor::pluginhost
{
    namespace
    {
        // At most 8 groups are listed, each showing at most 10 labels.
        constexpr size_t summarisedGroups = 8;
        constexpr size_t labelsPerGroup = 10;

        // An empty list passes. Strict increase also rules out repeated indices.
        bool strictlyAscendingWithin (const std::vector<std::int32_t>& indices, std::int64_t count)
        {
            for (size_t i = 0; i < indices.size(); ++i)
            {
                if (indices[i] < 0 || indices[i] >= count)
                    return false;

                if (i > 0 && indices[i] <= indices[i - 1])
                    return false;
            }

            return true;
        }

        /** Two ascending lists that share no index and, between them, hold every capture. */
        bool accountForEveryCapture (const std::vector<std::int32_t>& retained,
                                     const std::vector<std::int32_t>& removed,
                                     std::int64_t count)
        {
            // The ascending check also provides the sorted input that std::set_intersection
            // requires.
            if (! strictlyAscendingWithin (retained, count) || ! strictlyAscendingWithin (removed, count))
                return false;

            std::vector<std::int32_t> shared;
            std::set_intersection (retained.begin(), retained.end(), removed.begin(), removed.end(), std::back_inserter (shared));

            // In-range, duplicate-free, disjoint lists whose sizes sum to `count` cover 0..count-1
            // exactly. With count 4, {0,2} and {1,3} pass, while {0,1} and {1,3} fail because they
            // share 1.
            return shared.empty() && static_cast<std::int64_t> (retained.size() + removed.size()) == count;
        }

        // Every bus must list the same retained velocities, in the same order, have one file per
        // retained capture, and each file must exist.
        juce::String validateBuses (const AutomaticSamplingResult& result)
        {
            std::vector<std::int32_t> retainedVelocities;

            // The retained indices are already known to lie within `captureVelocities`.
            for (const auto index : result.retainedCaptureIndices)
                retainedVelocities.push_back (result.captureVelocities[static_cast<size_t> (index)]);

            for (const auto& bus : result.outputBuses)
            {
                if (bus.retainedVelocities != retainedVelocities
                    || static_cast<size_t> (bus.retainedFiles.size()) != retainedVelocities.size())
                    return "Output bus '" + bus.pluginBusName + "' does not contain the same retained hits as the other tracks";

                for (const auto& file : bus.retainedFiles)
                    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
                        return "Captured sample is missing: " + file.getFullPathName();
            }

            return {};
        }

        // With more than one pass, the label gets a pass suffix: for 2 passes, capture 5 is
        // labelled with its velocity followed by "/p2".
        juce::String captureLabel (const AutomaticSamplingResult& result, int captureIndex)
        {
            juce::String label (result.captureVelocities[static_cast<size_t> (captureIndex)]);

            if (result.passes > 1)
                label << "/p" << (captureIndex % result.passes + 1);

            return label;
        }

        /** The lines that name the first groups' members and their velocities, after a
            blank line, and how many groups are left unnamed. */
        juce::String groupLines (const AutomaticSamplingResult& result)
        {
            const auto& groups = result.similarity.groups;
            // Starting with a newline, and then one before each group, leaves a blank line after
            // the count line.
            juce::String text ("\n");

            for (size_t g = 0; g < std::min (groups.size(), summarisedGroups); ++g)
            {
                juce::StringArray labels;

                // Members outside the velocity list are left unlabelled rather than indexed.
                for (const auto member : groups[g].memberCaptureIndices)
                    if (member >= 0 && static_cast<size_t> (member) < result.captureVelocities.size())
                        labels.add (captureLabel (result, member));

                juce::StringArray shown;

                for (int i = 0; i < std::min (labels.size(), static_cast<int> (labelsPerGroup)); ++i)
                    shown.add (labels[i]);

                text << "\nGroup " << static_cast<int> (g + 1) << ": velocities " << shown.joinIntoString (", ");

                // A group of 13 labels shows 10, followed by "(and 3 more)".
                if (labels.size() > static_cast<int> (labelsPerGroup))
                    text << " (and " << (labels.size() - static_cast<int> (labelsPerGroup)) << " more)";
            }

            // For example, 11 groups give "3 more groups."
            if (groups.size() > summarisedGroups)
                text << "\n"
                     << static_cast<juce::int64> (groups.size() - summarisedGroups) << " more groups.";

            return text;
        }
    } // namespace

    juce::String noAudioReachedMappedBusesMessage()
    {
        return "No audio reached the buses assigned to mixer inputs.\n"
               "For multibus capture, click Show plug-in and route the instrument to separate outputs.\n"
               "For stereo capture, assign the Master/main bus to a mixer input instead of Unused.\n"
               "Also check that the selected MIDI note plays a sound.";
    }

    juce::String validateSamplingResult (const AutomaticSamplingResult& result,
                                         std::int32_t highestVelocity,
                                         std::int32_t lowestVelocity)
    {
        // MIDI velocities run from 1 to 127.
        if (lowestVelocity < 1 || highestVelocity > 127 || lowestVelocity > highestVelocity)
            return "Invalid captured velocity range";

        if (result.passes < 1 || result.passes > 32)
            return "Invalid captured pass count";

        if (result.maxRoundRobins < 1 || result.maxRoundRobins > 128)
            return "Invalid captured maximum round robins";

        // The sweep has one capture per velocity per pass: 127 down to 1 with 2 passes gives 254
        // captures.
        const auto count = static_cast<std::int64_t> (highestVelocity - lowestVelocity + 1) * result.passes;

        if (static_cast<std::int64_t> (result.captureVelocities.size()) != count)
            return "The plug-in did not complete the entire velocity sweep";

        // Velocities descend one step every `passes` captures: with 2 passes and a highest
        // velocity of 127, indices 0 and 1 expect 127, and indices 2 and 3 expect 126.
        for (size_t i = 0; i < result.captureVelocities.size(); ++i)
            if (result.captureVelocities[i] != highestVelocity - static_cast<std::int32_t> (i) / result.passes)
                return "The captured velocities are missing or out of order";

        if (result.outputBuses.empty())
            return noAudioReachedMappedBusesMessage();

        if (result.retainedCaptureIndices.empty())
            return "The captured sound has no retained samples";

        // Removed captures are allowed only when duplicate removal was enabled.
        if (! result.duplicateRemovalEnabled && ! result.removedDuplicateCaptureIndices.empty())
            return "Captured samples were omitted while duplicate removal was disabled";

        if (! accountForEveryCapture (result.retainedCaptureIndices, result.removedDuplicateCaptureIndices, count))
            return "The retained and duplicate samples do not account for the complete sweep";

        // The bus check runs last because it indexes velocities by the retained indices verified
        // just above.
        return validateBuses (result);
    }

    juce::String formatSimilaritySummary (const AutomaticSamplingResult& result)
    {
        const auto& groups = result.similarity.groups;
        size_t duplicates = 0;

        // Each group contributes its members minus the representative: groups of 3 and 2 give 3
        // duplicates. Skipping empty groups keeps the unsigned subtraction from wrapping.
        for (const auto& group : groups)
            if (! group.memberCaptureIndices.empty())
                duplicates += group.memberCaptureIndices.size() - 1;

        juce::String text;
        text << static_cast<juce::int64> (duplicates) << (duplicates == 1 ? " duplicate found." : " duplicates found.");

        // The group lines are only added when there are velocities to label the members with.
        if (! result.captureVelocities.empty() && ! groups.empty())
            text << groupLines (result);

        // The clipping warning follows after a blank line.
        if (result.clipping.hasClipped())
            text << "\n\n"
                 << formatClippingWarning (result.clipping);

        return text;
    }
} // namespace kalvor::pluginhost
