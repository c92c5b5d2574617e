/*
 * Converts the sweep settings and the output mapping between their structs and the JSON objects of
 * a bulk-capture preset. Each writer builds a fresh object and sets its keys in a fixed order, and
 * that order is the order in the file. Each reader walks the same keys through the PresetValues
 * getters, which throw std::invalid_argument at the first missing or mistyped key. The similarity
 * settings and each output row are nested objects handled by private helpers. Reading a mapping
 * never restores measured results: a bus's stereo verdict comes only from its channel count.
 */
#include "pluginhost/bulk/PresetSectionsJson.h"

#include "pluginhost/bulk/BulkCaptureConfiguration.h"
#include "pluginhost/bulk/PresetValues.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // These are the only two spellings of processingMode. The writer and the reader share
        // them, so the two cannot drift apart.
        constexpr const char* offlineText = "offline";
        constexpr const char* pacedRealtimeText = "paced-realtime";

        // A fresh DynamicObject keeps its keys in the order they are set, which is the
        // order they are written in.
        juce::var makeObject()
        {
            // The var holds the new object by reference count, so no separate delete is needed.
            return juce::var (new juce::DynamicObject());
        }

        // Builds the nested "similaritySettings" object. The comparison mode is stored as text, so
        // the reader can parse it back by name.
        juce::var writeSimilaritySettingsJson (const SampleSimilaritySettings& similarity)
        {
            auto value = makeObject();
            // The reference stays valid while value holds the object, which is until value is
            // returned.
            auto& object = *value.getDynamicObject();
            object.setProperty ("comparisonMode", similarityComparisonModeText (similarity.comparisonMode));
            object.setProperty ("windowSeconds", similarity.windowSeconds);
            object.setProperty ("maxLagSeconds", similarity.maxLagSeconds);
            object.setProperty ("minimumCorrelation", similarity.minimumCorrelation);
            object.setProperty ("silenceFloorDb", similarity.silenceFloorDb);
            object.setProperty ("minimumWindowSeconds", similarity.minimumWindowSeconds);
            object.setProperty ("durationToleranceSeconds", similarity.durationToleranceSeconds);
            object.setProperty ("durationToleranceFraction", similarity.durationToleranceFraction);
            return value;
        }

        // Mirror of writeSimilaritySettingsJson. Every key is required and none has a default.
        SampleSimilaritySettings readSimilaritySettingsJson (const juce::var& value)
        {
            const auto& object = requirePresetObject (value);
            SampleSimilaritySettings similarity;

            // A non-string throws inside requirePresetString. A string that names no mode gives no
            // value and is refused with its own message.
            const auto mode = similarityComparisonModeFromText (requirePresetString (object, "comparisonMode"));
            if (! mode.has_value())
                throwInvalidBulkCapturePreset ("comparisonMode must be single-channel or all-channels");

            similarity.comparisonMode = *mode;
            // Numbers are only checked for being finite. Their ranges, such as a negative window,
            // are not checked here.
            similarity.windowSeconds = requirePresetNumber (object, "windowSeconds");
            similarity.maxLagSeconds = requirePresetNumber (object, "maxLagSeconds");
            similarity.minimumCorrelation = requirePresetNumber (object, "minimumCorrelation");
            similarity.silenceFloorDb = requirePresetNumber (object, "silenceFloorDb");
            similarity.minimumWindowSeconds = requirePresetNumber (object, "minimumWindowSeconds");
            similarity.durationToleranceSeconds = requirePresetNumber (object, "durationToleranceSeconds");
            similarity.durationToleranceFraction = requirePresetNumber (object, "durationToleranceFraction");
            return similarity;
        }

        // Builds one element of the "outputs" array. stereoVerdict is not written, so a reloaded
        // row starts unmeasured unless it has one channel.
        juce::var writeOutputJson (const OutputBusMapping& row)
        {
            auto value = makeObject();
            auto& object = *value.getDynamicObject();
            object.setProperty ("busIndex", row.busIndex);
            object.setProperty ("busIdentifier", row.busIdentifier);
            object.setProperty ("pluginBusName", row.pluginBusName);
            object.setProperty ("sourceChannelCount", row.sourceChannelCount);
            object.setProperty ("trackName", row.trackName);
            object.setProperty ("mixerInput", row.mixerInput);
            object.setProperty ("enabled", row.enabled);
            object.setProperty ("explicitlyUnused", row.explicitlyUnused);
            object.setProperty ("roundRobinReference", row.roundRobinReference);
            // Written by name, so parseOutputChannelMode can map it back on read.
            object.setProperty ("channelMode", outputChannelModeName (row.channelMode));
            return value;
        }

        OutputBusMapping readOutputJson (const juce::var& value)
        {
            const auto& object = requirePresetObject (value);

            OutputBusMapping row;
            // The integer keys must fit 32 bits. A value written as a real, such as 3.0, is
            // refused as not an integer.
            row.busIndex = requirePresetInt (object, "busIndex");
            row.busIdentifier = requirePresetString (object, "busIdentifier");
            row.pluginBusName = requirePresetString (object, "pluginBusName");
            row.sourceChannelCount = requirePresetInt (object, "sourceChannelCount");
            row.trackName = requirePresetString (object, "trackName");
            row.mixerInput = requirePresetString (object, "mixerInput");
            row.enabled = requirePresetBool (object, "enabled");
            // These two keys may be absent and then read as false. Every other key of a row is
            // required.
            row.explicitlyUnused = optionalPresetBool (object, "explicitlyUnused", false);
            row.roundRobinReference = optionalPresetBool (object, "roundRobinReference", false);

            const auto mode = parseOutputChannelMode (requirePresetString (object, "channelMode"));
            // Refused unless the text parses as one of the channel modes.
            if (! mode.has_value())
                throwInvalidBulkCapturePreset ("output channelMode must be auto, mono, or stereo");

            row.channelMode = *mode;
            // Derived, not read. A one-channel bus cannot be stereo, so it is settled as mono at
            // once. A wider bus waits for measurement as automatic: sourceChannelCount 2 gives
            // automatic.
            row.stereoVerdict = row.sourceChannelCount == 1 ? OutputChannelMode::mono : OutputChannelMode::automatic;
            return row;
        }
    } // namespace

    // The keys are written in the order readSamplingSettingsJson reads them. The nested similarity
    // object comes last.
    juce::var writeSamplingSettingsJson (const AutomaticSamplingSettings& settings)
    {
        auto value = makeObject();
        auto& object = *value.getDynamicObject();
        object.setProperty ("midiChannel", settings.midiChannel);
        object.setProperty ("noteNumber", settings.noteNumber);
        object.setProperty ("controllerNumber", settings.controllerNumber);
        object.setProperty ("highestVelocity", settings.highestVelocity);
        object.setProperty ("lowestVelocity", settings.lowestVelocity);
        object.setProperty ("passes", settings.passes);
        object.setProperty ("maxRoundRobins", settings.maxRoundRobins);
        object.setProperty ("sampleRate", settings.sampleRate);
        object.setProperty ("blockSize", settings.blockSize);
        object.setProperty ("noteLengthSeconds", settings.noteLengthSeconds);
        object.setProperty ("maximumCaptureSeconds", settings.maximumCaptureSeconds);
        object.setProperty ("minimumTailCaptureSeconds", settings.minimumTailCaptureSeconds);
        object.setProperty ("tailReleaseSeconds", settings.tailReleaseSeconds);
        object.setProperty ("tailHoldSeconds", settings.tailHoldSeconds);
        // The float fields are widened to double for the var. The reader narrows them back through
        // requirePresetFloat, which refuses values beyond the float range.
        object.setProperty ("activityThresholdDb", static_cast<double> (settings.activityThresholdDb));
        object.setProperty ("tailSilenceThresholdDb", static_cast<double> (settings.tailSilenceThresholdDb));
        object.setProperty ("monoDifferenceThreshold", settings.monoDifferenceThreshold);
        object.setProperty ("monoDetectionSignalFloorDb", static_cast<double> (settings.monoDetectionSignalFloorDb));
        // Any mode other than offline is written as paced-realtime.
        object.setProperty ("processingMode", settings.processingMode == CaptureProcessingMode::offline ? offlineText : pacedRealtimeText);
        object.setProperty ("transportIsPlaying", settings.transportIsPlaying);
        object.setProperty ("removeDuplicates", settings.removeDuplicates);
        object.setProperty ("similaritySettings", writeSimilaritySettingsJson (settings.similaritySettings));
        return value;
    }

    AutomaticSamplingSettings readSamplingSettingsJson (const juce::var& value, int schemaVersion)
    {
        const auto& object = requirePresetObject (value);
        AutomaticSamplingSettings settings;

        settings.midiChannel = requirePresetInt (object, "midiChannel");
        settings.noteNumber = requirePresetInt (object, "noteNumber");
        // A schema version 1 file may omit controllerNumber and then gets 4. Every other version
        // must carry it. A version-1 file that holds a non-integer there still throws.
        settings.controllerNumber = schemaVersion == 1 ? optionalPresetInt (object, "controllerNumber").value_or (4)
                                                       : requirePresetInt (object, "controllerNumber");
        settings.highestVelocity = requirePresetInt (object, "highestVelocity");
        settings.lowestVelocity = requirePresetInt (object, "lowestVelocity");
        settings.passes = requirePresetInt (object, "passes");
        settings.maxRoundRobins = requirePresetInt (object, "maxRoundRobins");
        // sampleRate is read as a number, so both 44100 and 44100.0 are accepted, unlike the
        // integer keys such as blockSize.
        settings.sampleRate = requirePresetNumber (object, "sampleRate");
        settings.blockSize = requirePresetInt (object, "blockSize");
        settings.noteLengthSeconds = requirePresetNumber (object, "noteLengthSeconds");
        settings.maximumCaptureSeconds = requirePresetNumber (object, "maximumCaptureSeconds");
        settings.minimumTailCaptureSeconds = requirePresetNumber (object, "minimumTailCaptureSeconds");
        settings.tailReleaseSeconds = requirePresetNumber (object, "tailReleaseSeconds");
        settings.tailHoldSeconds = requirePresetNumber (object, "tailHoldSeconds");
        settings.activityThresholdDb = requirePresetFloat (object, "activityThresholdDb");
        settings.tailSilenceThresholdDb = requirePresetFloat (object, "tailSilenceThresholdDb");
        settings.monoDifferenceThreshold = requirePresetNumber (object, "monoDifferenceThreshold");
        settings.monoDetectionSignalFloorDb = requirePresetFloat (object, "monoDetectionSignalFloorDb");

        const auto mode = requirePresetString (object, "processingMode");
        // The comparison is exact, so letter case matters: "Offline" is refused.
        if (mode == offlineText)
            settings.processingMode = CaptureProcessingMode::offline;
        else if (mode == pacedRealtimeText)
            settings.processingMode = CaptureProcessingMode::pacedRealtime;
        else
            throwInvalidBulkCapturePreset ("processingMode must be offline or paced-realtime");

        settings.transportIsPlaying = requirePresetBool (object, "transportIsPlaying");
        // removeDuplicates may be absent and then defaults to true. transportIsPlaying has no
        // default.
        settings.removeDuplicates = optionalPresetBool (object, "removeDuplicates", true);
        // The key must be present. Its value may be of any kind until readSimilaritySettingsJson
        // refuses a non-object.
        settings.similaritySettings = readSimilaritySettingsJson (requirePresetProperty (object, "similaritySettings"));
        return settings;
    }

    juce::var writeOutputMappingJson (const PluginOutputMapping& mapping)
    {
        // The file is written from the result of withDefaultTrackNames on a const reference, so
        // the caller's mapping is not changed.
        const auto named = withDefaultTrackNames (mapping);

        auto plugin = makeObject();
        auto& identity = *plugin.getDynamicObject();
        identity.setProperty ("identifier", named.plugin.identifier);
        identity.setProperty ("name", named.plugin.name);
        identity.setProperty ("manufacturer", named.plugin.manufacturer);
        identity.setProperty ("format", named.plugin.format);
        identity.setProperty ("version", named.plugin.version);
        // uniqueId is stored as an integer and must come back within 32 bits.
        identity.setProperty ("uniqueId", named.plugin.uniqueId);

        juce::Array<juce::var> outputs;
        // Rows are written in the mapping's order. The reader pushes them back in the same order.
        for (const auto& row : named.outputs)
            outputs.add (writeOutputJson (row));

        auto value = makeObject();
        auto& object = *value.getDynamicObject();
        // schemaVersion is written as the mapping holds it, not as a fixed number.
        object.setProperty ("schemaVersion", named.schemaVersion);
        object.setProperty ("presetName", named.presetName);
        object.setProperty ("plugin", plugin);
        object.setProperty ("outputs", outputs);
        return value;
    }

    PluginOutputMapping readOutputMappingJson (const juce::var& value)
    {
        const auto& object = requirePresetObject (value);
        PluginOutputMapping mapping;

        // Any 32-bit schema version is accepted here. Only the settings reader treats version 1
        // differently.
        mapping.schemaVersion = requirePresetInt (object, "schemaVersion");
        mapping.presetName = requirePresetString (object, "presetName");

        // A missing "plugin" key and a non-object value are refused with different messages.
        const auto& plugin = requirePresetObject (requirePresetProperty (object, "plugin"));
        mapping.plugin.identifier = requirePresetString (plugin, "identifier");
        mapping.plugin.name = requirePresetString (plugin, "name");
        mapping.plugin.manufacturer = requirePresetString (plugin, "manufacturer");
        mapping.plugin.format = requirePresetString (plugin, "format");
        mapping.plugin.version = requirePresetString (plugin, "version");
        mapping.plugin.uniqueId = requirePresetInt (plugin, "uniqueId");

        // An empty array gives a mapping with no outputs. One bad row refuses the whole mapping.
        for (const auto& output : requirePresetArray (object, "outputs"))
            mapping.outputs.push_back (readOutputJson (output));

        // Track names are filled in again on read. A file with blank names therefore loads like
        // one written by writeOutputMappingJson.
        return withDefaultTrackNames (std::move (mapping));
    }
} // namespace kalvor::pluginhost
