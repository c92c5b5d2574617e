/*
 * Validates a bulk capture configuration and its instrument table. Instrument checks collect every
 * problem as a BulkCaptureTableProblem with its field and row index; a row index of -1 stands for
 * the whole table. Range problems of shared CC mappings are flagged separately so stored presets
 * may keep them. validateBulkCaptureConfiguration returns only the first problem. It checks the
 * name and step size first, then instrument problems, filtered unless forCapture, then settings
 * and output mapping. Last, it tries to build one velocity-sweep request to surface timeline
 * errors.
 */
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "app/Utf8Text.h"

#include "app/MixerInputs.h"
#include "app/WindowsFileNames.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <cmath>
#include <map>
#include <set>

namespace kalvor::pluginhost
{
    namespace
    {
        // Counted in UTF-8 bytes, so a name of non-ASCII characters reaches the limit with fewer
        // characters.
        constexpr int largestNameBytes = 180;
        // Any duration times the sample rate above this many samples is refused.
        constexpr double largestSampleProduct = 2147483646.0;

        // More rows than this cannot all get controller ranges at least 2 % wide.
        constexpr size_t largestUnvaluedMapping = 50;

        bool isMidiValue (std::int32_t value)
        {
            return value >= 0 && value <= 127;
        }

        bool isControlCharacter (juce::juce_wchar c)
        {
            // Covers the ASCII control codes and DEL.
            return c < 32 || c == 127;
        }

        juce::String sharedArticulationLabel (const BulkCaptureInstrument& first)
        {
            const auto articulation = first.articulation.trim();
            const auto pad = " in '" + first.destinationPadName() + "'";

            // A shared key with a blank articulation is labelled "Unmapped group in '<pad>'";
            // otherwise the articulation is named.
            return articulation.isEmpty() ? "Unmapped group" + pad
                                          : "Shared articulation '" + articulation + "'" + pad;
        }

        void checkRows (const std::vector<BulkCaptureInstrument>& rows, std::vector<BulkCaptureTableProblem>& problems)
        {
            // Note and controller ranges are checked on every row, even a disabled one; name
            // checks apply only to selected rows.
            for (size_t index = 0; index < rows.size(); ++index)
            {
                const auto& row = rows[index];
                const auto report = [&] (const char* message, BulkCaptureField field)
                { problems.push_back ({ message, field, (std::int32_t) index, false }); };

                if (! isMidiValue (row.midiNote))
                    report ("Every instrument MIDI note must be between 0 and 127.", BulkCaptureField::midiNote);

                if (row.controllerValue.has_value() && ! isMidiValue (*row.controllerValue))
                    report ("Every instrument controller value must be between 0 and 127.", BulkCaptureField::controllerValue);

                if (! row.enabled)
                    continue;

                if (! isValidCaptureFileName (row.name))
                    report ("Every selected instrument needs a valid name without path separators or reserved filename characters.", BulkCaptureField::name);

                if (row.mappingGroup.isNotEmpty() && ! isValidCaptureFileName (row.mappingGroupName))
                    report ("Every shared mapping group needs a valid destination pad name.", BulkCaptureField::padName);
            }
        }

        void checkExplicitGroups (const std::vector<BulkCaptureInstrument>& rows, std::vector<BulkCaptureTableProblem>& problems)
        {
            for (const auto& group : capturegrouping::buildGroups (rows))
            {
                // Every group is compared against its first row, and groups whose first row has no
                // explicit mapping group are skipped.
                const auto& first = rows[(size_t) group.rows.front()];

                if (first.mappingGroup.isEmpty())
                    continue;

                for (const auto index : group.rows)
                {
                    const auto& row = rows[(size_t) index];

                    // Articulations are compared trimmed, but pad names exactly.
                    if (row.articulation.trim() != first.articulation.trim())
                        problems.push_back ({ "Rows in a shared mapping group must use the same articulation mapping.", BulkCaptureField::articulation, index, false });

                    if (row.destinationPadName() != first.destinationPadName())
                        problems.push_back ({ "Rows in a shared mapping group must use the same destination pad name.", BulkCaptureField::padName, index, false });
                }
            }
        }

        void checkSharedMapping (const std::vector<BulkCaptureInstrument>& rows,
                                 const std::vector<int>& members,
                                 std::vector<BulkCaptureTableProblem>& problems)
        {
            // Every problem raised here has rangeProblem set, so the non-strict check used for
            // storing ignores all of them.
            const auto label = sharedArticulationLabel (rows[(size_t) members.front()]);
            const auto reportAll = [&] (const juce::String& message, BulkCaptureField field)
            {
                for (const auto index : members)
                    problems.push_back ({ message, field, index, true });
            };

            const bool everyRowValued = std::all_of (members.begin(), members.end(), [&] (int index)
                                                     { return rows[(size_t) index].controllerValue.has_value(); });

            // Rows without CC values get ranges made for them, which only fit for up to 50 rows,
            // so no further checks apply.
            if (! everyRowValued)
            {
                if (members.size() > largestUnvaluedMapping)
                    reportAll (label + " supports at most 50 sounds with CTRL ranges at least 2% wide.", BulkCaptureField::articulation);

                return;
            }

            // std::map keeps values ascending, which is the order controllerRangesFromValues
            // receives them in.
            std::map<int, std::vector<int>> rowsOfValue;
            bool everyValueInRange = true;

            for (const auto index : members)
            {
                const auto value = *rows[(size_t) index].controllerValue;

                if (isMidiValue (value))
                    rowsOfValue[value].push_back (index);
                else
                    everyValueInRange = false;
            }

            bool anyRepeated = false;

            for (const auto& [value, holders] : rowsOfValue)
            {
                if (holders.size() < 2)
                    continue;

                anyRepeated = true;

                // For example, values 10, 10 and 64 flag both rows holding 10 with "10 is
                // repeated", and the row with 64 is not flagged.
                for (const auto index : holders)
                    problems.push_back ({ label + " needs different CC values; " + juce::String (value) + " is repeated.", BulkCaptureField::controllerValue, index, true });
            }

            // Ranges are only tried when every value is valid and distinct, so one fault is not
            // reported twice.
            if (! everyValueInRange || anyRepeated)
                return;

            std::vector<int> values;
            for (const auto& entry : rowsOfValue)
                values.push_back (entry.first);

            try
            {
                capturegrouping::controllerRangesFromValues (values);
            }
            catch (const std::exception&)
            {
                // The exception's own text is discarded and every member gets the same user-facing
                // message.
                reportAll (label + " has CC values too close together to create ranges at least 2% wide. Spread the CC values farther apart.", BulkCaptureField::controllerValue);
            }
        }

        void checkSharedMappings (const std::vector<BulkCaptureInstrument>& rows, std::vector<BulkCaptureTableProblem>& problems)
        {
            // Keys in ascending code-point order (juce::String's own ordering).
            std::map<juce::String, std::vector<int>> membersOfKey;

            // Only selected rows with a non-empty key take part, and a key held by a single row
            // needs no shared check.
            for (size_t index = 0; index < rows.size(); ++index)
                if (rows[index].enabled)
                    if (auto key = capturegrouping::mappingKey (rows[index]); key.isNotEmpty())
                        membersOfKey[key].push_back ((int) index);

            for (const auto& entry : membersOfKey)
                if (entry.second.size() >= 2)
                    checkSharedMapping (rows, entry.second, problems);
        }

        juce::String firstSettingsProblem (const AutomaticSamplingSettings& s)
        {
            if (s.midiChannel < 1 || s.midiChannel > 16)
                return "The sampling MIDI channel must be between 1 and 16.";

            if (s.controllerNumber < 0 || s.controllerNumber > 119)
                return "The sampling MIDI controller must be between 0 and 119.";

            // The low end must be at least 1, the high end at most 127, and the high end must not
            // be below the low end.
            if (s.lowestVelocity < 1 || s.highestVelocity > 127 || s.highestVelocity < s.lowestVelocity)
                return "The sampling velocity range must be within 1 to 127.";

            if (s.passes < 1 || s.passes > 32)
                return "The sampling pass count must be between 1 and 32.";

            if (s.processingMode != CaptureProcessingMode::offline && s.processingMode != CaptureProcessingMode::pacedRealtime)
                return "The sampling processing mode is invalid.";

            // For example, at 44100 Hz a 10 s capture is 441000 samples. Note and tail are also
            // checked summed, because the note and its tail are captured one after the other.
            const auto capture = s.sampleRate * s.maximumCaptureSeconds;
            const auto note = s.sampleRate * s.noteLengthSeconds;
            const auto tail = s.sampleRate * s.minimumTailCaptureSeconds;

            for (const auto samples : { capture, note, tail, note + tail })
                if (! std::isfinite (samples) || samples > largestSampleProduct)
                    return "Sampling durations exceed the supported audio-buffer length.";

            return {};
        }

        juce::String firstMappingProblem (const PluginOutputMapping& mapping)
        {
            if (mapping.schemaVersion != 1)
                return "The output mapping version is not supported.";

            const auto& plugin = mapping.plugin;

            if (mapping.presetName.trim().isEmpty() || plugin.identifier.trim().isEmpty()
                || plugin.name.trim().isEmpty() || plugin.format.trim().isEmpty())
                return "The output mapping needs a name and complete plug-in identity.";

            std::set<int> busIndices;

            for (const auto& row : mapping.outputs)
            {
                // std::set::insert reports false for a repeat, which catches a duplicate bus index
                // in the same pass.
                if (row.busIndex < 0 || ! busIndices.insert (row.busIndex).second)
                    return "Plug-in output bus indices must be unique and non-negative.";

                if (row.sourceChannelCount < 0)
                    return "Plug-in output channel counts must not be negative.";

                if (row.channelMode != OutputChannelMode::automatic && row.channelMode != OutputChannelMode::mono
                    && row.channelMode != OutputChannelMode::stereo)
                    return "An output bus has an invalid channel mode.";

                if (row.mixerInput.isNotEmpty() && mixerInputNumber (row.mixerInput.toStdString()) == 0)
                    return "A plug-in output has an unknown Kalvor mixer input.";

                // A bus marked unused must be both disabled and unassigned.
                if (row.explicitlyUnused && (row.enabled || row.mixerInput.isNotEmpty()))
                    return "An unused plug-in output must be disabled and have no mixer assignment.";
            }

            return {};
        }

        juce::String trialRequestProblem (const BulkCaptureConfiguration& configuration)
        {
            // One request of the sweep shows whether its timeline can be built.
            auto settings = configuration.settings;
            // Narrowed to one velocity, one pass and no controller value, so a single request is
            // built. For example, velocities 20 to 100 become 100 to 100.
            settings.controllerValue.reset();
            settings.lowestVelocity = settings.highestVelocity;
            settings.passes = 1;

            try
            {
                buildVelocitySweepRequests (settings, withDefaultTrackNames (configuration.mapping));
            }
            catch (const std::exception& e)
            {
                // The builder's message becomes the configuration problem as it stands.
                return studio::juceText (e.what());
            }

            return {};
        }
    } // namespace

    bool isValidCaptureFileName (const juce::String& name)
    {
        // Leading or trailing spaces are refused, as are ".", ".." and a trailing dot.
        if (name.isEmpty() || name != name.trim())
            return false;

        if (name == "." || name == ".." || name.endsWithChar ('.'))
            return false;

        if (name.getNumBytesAsUTF8() > (size_t) largestNameBytes)
            return false;

        if (name.containsAnyOf ("<>:\"/\\|?*"))
            return false;

        // Refuses anything the framework's legal-name conversion would change, beyond the
        // characters listed above.
        if (juce::File::createLegalFileName (name) != name)
            return false;

        for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
            if (isControlCharacter (*c))
                return false;

        // A name reserved for a device, such as "CON", is refused last.
        return ! studio::isReservedDeviceName (name.toStdString());
    }

    std::vector<BulkCaptureTableProblem> validateBulkCaptureInstruments (const std::vector<BulkCaptureInstrument>& rows)
    {
        std::vector<BulkCaptureTableProblem> problems;

        // Problems are appended in this order: row fields, the table-wide selection problem,
        // explicit groups, then shared mappings.
        checkRows (rows, problems);

        if (std::none_of (rows.begin(), rows.end(), [] (const BulkCaptureInstrument& row)
                          { return row.enabled; }))
            problems.push_back ({ "Select at least one instrument to capture.", BulkCaptureField::selection, -1, false });

        checkExplicitGroups (rows, problems);
        checkSharedMappings (rows, problems);
        return problems;
    }

    juce::String validateBulkCaptureConfiguration (const BulkCaptureConfiguration& configuration, bool forCapture)
    {
        if (configuration.name.trim().isEmpty())
            return "The bulk capture configuration needs a name.";

        if (configuration.controllerStepSize < 1 || configuration.controllerStepSize > 127)
            return "The controller step size must be between 1 and 127.";

        // Without forCapture the missing-selection problem and shared-mapping range problems are
        // skipped. The first problem left is returned.
        for (const auto& problem : validateBulkCaptureInstruments (configuration.instruments))
            if (forCapture || (problem.field != BulkCaptureField::selection && ! problem.rangeProblem))
                return problem.message;

        if (auto problem = firstSettingsProblem (configuration.settings); problem.isNotEmpty())
            return problem;

        if (auto problem = firstMappingProblem (configuration.mapping); problem.isNotEmpty())
            return problem;

        // The stricter output-mapping check runs only when a capture is about to start.
        if (forCapture)
            if (auto problem = firstOutputMappingProblem (configuration.mapping); problem.isNotEmpty())
                return problem;

        // Runs last, so it is only reached once every cheaper check has passed.
        return trialRequestProblem (configuration);
    }
} // namespace kalvor::pluginhost
