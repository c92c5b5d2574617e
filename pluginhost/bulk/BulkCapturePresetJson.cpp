/*
 * Converts a bulk capture configuration to preset JSON text and reads one back from a file.
 * Writing first runs prepareBulkCapturePreset, which validates the configuration and pins its
 * sample rate to 44100 Hz. It then builds one DynamicObject per instrument row and adds the
 * mapping and settings sections. Reading goes through parsePresetFile, which only opens a regular
 * file within a size limit. It then checks the format name and schema version, rebuilds each
 * section in a fixed order, and prepares the result the same way. A loaded configuration is
 * therefore in the same stored form as a written one.
 */
#include "pluginhost/bulk/BulkCapturePresetJson.h"

#include "app/RegularFiles.h"
#include "app/Utf8Text.h"

#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/PresetJsonText.h"
#include "pluginhost/bulk/PresetSectionsJson.h"
#include "pluginhost/bulk/PresetValues.h"

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr const char* presetFormat = "kalvor-bulk-capture";
        // Only schema 2 is ever written, while reading accepts 1 or 2 and hands the number on to
        // the settings reader.
        constexpr int writtenSchemaVersion = 2;
        constexpr double storedSampleRate = 44100.0;

        // Uses the non-strict check (forCapture false), so a preset may be stored with no row
        // selected or with shared-mapping CC range problems; every other problem throws.
        void requireStorable (const BulkCaptureConfiguration& configuration)
        {
            if (const auto problem = validateBulkCaptureConfiguration (configuration, false); problem.isNotEmpty())
                throwInvalidBulkCapturePreset (problem);
        }

        juce::var writeInstrumentJson (const BulkCaptureInstrument& row)
        {
            auto value = juce::var (new juce::DynamicObject());
            auto& object = *value.getDynamicObject();
            object.setProperty ("enabled", row.enabled);
            object.setProperty ("name", row.name);
            object.setProperty ("articulation", row.articulation);

            // The group name is written only together with a group, so reading never sees a name
            // without a group from a preset this code wrote.
            if (row.mappingGroup.isNotEmpty())
            {
                object.setProperty ("mappingGroup", row.mappingGroup);
                object.setProperty ("mappingGroupName", row.mappingGroupName);
            }

            object.setProperty ("midiNote", row.midiNote);

            // An absent controller value is omitted rather than written as a value, so
            // optionalPresetInt reads it back as empty.
            if (row.controllerValue.has_value())
                object.setProperty ("controllerValue", *row.controllerValue);

            return value;
        }

        // Reads fields in this order, which decides which missing or mistyped field is reported
        // first. Enabled, name and MIDI note are required; controller value and articulation may
        // be absent.
        BulkCaptureInstrument readInstrumentJson (const juce::var& value)
        {
            const auto& object = requirePresetObject (value);
            BulkCaptureInstrument row;

            row.enabled = requirePresetBool (object, "enabled");
            row.name = requirePresetString (object, "name");
            row.midiNote = requirePresetInt (object, "midiNote");
            row.controllerValue = optionalPresetInt (object, "controllerValue");
            row.articulation = optionalPresetString (object, "articulation");

            if (object.hasProperty ("mappingGroup"))
            {
                row.mappingGroup = requirePresetString (object, "mappingGroup");
                // A group without a stored pad name falls back to the row's own name, so a row
                // that names a group always ends up with a non-empty pad name.
                row.mappingGroupName = object.hasProperty ("mappingGroupName") ? requirePresetString (object, "mappingGroupName")
                                                                               : row.name;
            }
            else
            {
                row.mappingGroupName = optionalPresetString (object, "mappingGroupName");
            }

            return row;
        }

        juce::var parsePresetFile (const juce::File& file, studio::FinalLink finalLink)
        {
            const auto path = file.getFullPathName();

            // Only a regular file is opened: a FIFO named as a preset would hold the
            // message thread until some writer came, "/dev/zero" would never end.
            const auto content = path.isEmpty() ? studio::FileContent() : studio::readRegularFile (file, studio::largestJsonFile, finalLink);

            // With FinalLink::refuse a symbolic link also lands here, which is why it is reported
            // as a missing file.
            if (content.access == studio::FileAccess::notARegularFile)
                throwInvalidBulkCapturePreset ("file does not exist: " + path);

            if (content.access == studio::FileAccess::tooLarge)
                throwInvalidBulkCapturePreset (path + ": the file is too large for a preset");

            if (content.access != studio::FileAccess::readable)
                throwInvalidBulkCapturePreset (path + ": the file cannot be read");

            juce::var root;

            // The raw bytes are turned into text first, and any parse error is reported with the
            // file path in front of it.
            if (const auto parsed = parsePresetJsonText (studio::textOfFileData (content.bytes.data(), content.bytes.size()), root); parsed.failed())
                throwInvalidBulkCapturePreset (path + ": " + parsed.getErrorMessage());

            return root;
        }
    } // namespace

    // Checking twice catches durations that only overflow at one of the two rates. For example,
    // 60000 s of capture at 22050 Hz gives 1.323e9 samples and passes, but at 44100 Hz it gives
    // 2.646e9 and is refused.
    BulkCaptureConfiguration prepareBulkCapturePreset (BulkCaptureConfiguration configuration)
    {
        // The first check judges the durations at the rate the configuration came with.
        requireStorable (configuration);
        configuration.settings.sampleRate = storedSampleRate;
        requireStorable (configuration);
        return configuration;
    }

    juce::String writeBulkCapturePresetJson (const BulkCaptureConfiguration& configuration)
    {
        // The parameter of prepareBulkCapturePreset is taken by value, so the caller's
        // configuration keeps its own sample rate.
        const auto prepared = prepareBulkCapturePreset (configuration);

        juce::Array<juce::var> instruments;
        for (const auto& row : prepared.instruments)
            instruments.add (writeInstrumentJson (row));

        auto root = juce::var (new juce::DynamicObject());
        auto& object = *root.getDynamicObject();
        object.setProperty ("schemaVersion", writtenSchemaVersion);
        object.setProperty ("format", presetFormat);
        object.setProperty ("name", prepared.name);
        object.setProperty ("controllerStepSize", prepared.controllerStepSize);
        object.setProperty ("mapping", writeOutputMappingJson (prepared.mapping));
        object.setProperty ("settings", writeSamplingSettingsJson (prepared.settings));
        object.setProperty ("instruments", instruments);

        return presetJsonText (root);
    }

    BulkCaptureConfiguration readBulkCapturePresetJson (const juce::File& file, studio::FinalLink finalLink)
    {
        const auto root = parsePresetFile (file, finalLink);
        const auto& object = requirePresetObject (root);

        const auto schemaVersion = requirePresetInt (object, "schemaVersion");
        // Both the version and the format must match, and either failure gives the same message.
        const bool knownVersion = schemaVersion == 1 || schemaVersion == 2;

        if (! knownVersion || requirePresetString (object, "format") != presetFormat)
            throwInvalidBulkCapturePreset ("unsupported preset format or schemaVersion");

        BulkCaptureConfiguration configuration;
        configuration.name = requirePresetString (object, "name");
        // Presets without a step size get 10.
        configuration.controllerStepSize = optionalPresetInt (object, "controllerStepSize").value_or (10);
        configuration.mapping = readOutputMappingJson (requirePresetProperty (object, "mapping"));
        configuration.settings = readSamplingSettingsJson (requirePresetProperty (object, "settings"), schemaVersion);

        // Rows keep their file order, which is the order validation later reports their problems
        // in.
        for (const auto& row : requirePresetArray (object, "instruments"))
            configuration.instruments.push_back (readInstrumentJson (row));

        // A file that parses but could not have been written by writeBulkCapturePresetJson is
        // refused here. Its sample rate is replaced with 44100 Hz.
        return prepareBulkCapturePreset (std::move (configuration));
    }
} // namespace kalvor::pluginhost
