#pragma once

#include "app/MixerInputs.h"
#include "pluginhost/bulk/BulkCaptureConfiguration.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "pluginhost/engine/OutputBuses.h"
#include "testsupport/TestInstrument.h"

#include <optional>
#include <vector>

namespace kalvor::pluginhost::bulkfixtures
{
    /** The test instrument's configuration for a run that ends quickly: Main captured on the
        first mixer input as the round-robin reference, every other bus unused, velocities
        127 down to lowestVelocity with one pass, short notes. */
    inline BulkCaptureConfiguration shortRunConfiguration (const juce::String& name,
                                                           std::vector<BulkCaptureInstrument> rows,
                                                           int lowestVelocity = 126)
    {
        const auto instrument = testsupport::describeTestPlugin();
        const auto plugin = testsupport::createTestPlugin (instrument);
        auto configuration = makeDefaultBulkCaptureConfiguration (instrument, listOutputBuses (*plugin));
        configuration.name = name;

        for (auto& bus : configuration.mapping.outputs)
        {
            if (bus.busIndex == testinstrument::mainBus)
            {
                bus.setMixerInput (juce::String (std::string (mixerInputNames[0])));
                bus.roundRobinReference = true;
            }
            else
            {
                bus.markUnused();
            }
        }

        auto& settings = configuration.settings;
        settings.highestVelocity = 127;
        settings.lowestVelocity = lowestVelocity;
        settings.noteLengthSeconds = 0.05;
        settings.minimumTailCaptureSeconds = 0.05;
        settings.maximumCaptureSeconds = 2.0;
        configuration.instruments = std::move (rows);
        return configuration;
    }

    /** The hi-hat pair of one CTRL mapping and a snare alone in a preset group. */
    inline std::vector<BulkCaptureInstrument> hiHatPairAndSnare (std::optional<int> closedValue, std::optional<int> openValue)
    {
        return { row ("Hat closed", testinstrument::hiHatNote, closedValue, "CTRL", "preset-hat", "Hi-hat"),
                 row ("Hat open", testinstrument::hiHatNote, openValue, "CTRL", "preset-hat", "Hi-hat"),
                 row ("Snare", testinstrument::snareNote, std::nullopt, {}, "preset-solo", "Snare hit") };
    }
} // namespace kalvor::pluginhost::bulkfixtures
