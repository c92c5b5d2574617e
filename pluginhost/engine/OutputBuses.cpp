/*
 * Works on a plug-in's output buses. enableAllOutputBuses builds one layout that turns on each
 * disabled bus, commits it in a single setBusesLayout call, and then checks that every bus came up
 * with channels. listOutputBuses takes a snapshot of each bus's name, layouts, channel counts and
 * buffer position.
 */
#include "pluginhost/engine/OutputBuses.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    void enableAllOutputBuses (juce::AudioProcessor& processor)
    {
        const auto busCount = processor.getBusCount (false);

        if (busCount <= 0)
            throw std::runtime_error ("The plug-in exposes no audio output buses");

        // Starting from the current layout keeps the enabled buses as they are; only the disabled
        // buses' entries are replaced.
        auto layout = processor.getBusesLayout();
        juce::StringArray enabledNames;

        for (int index = 0; index < busCount; ++index)
        {
            const auto* bus = processor.getBus (false, index);

            // A null bus, or a layout shorter than the bus count, would leave no entry to write.
            if (bus == nullptr || index >= layout.outputBuses.size())
                throw std::runtime_error ("The plug-in returned an invalid audio output bus");

            if (bus->isEnabled())
                continue;

            // The layout the bus last had comes first, with its default as the fallback; a bus
            // with neither cannot be enabled.
            auto channels = bus->getLastEnabledLayout();

            if (channels.isDisabled())
                channels = bus->getDefaultLayout();

            if (channels.isDisabled())
                throw std::runtime_error (("Plug-in output bus '" + bus->getName() + "' has no usable channel layout").toStdString());

            layout.outputBuses.getReference (index) = channels;
            enabledNames.add (bus->getName());
        }

        // When every bus was already enabled the layout is not applied again. A refused layout is
        // reported with the names of the buses that were to be switched on.
        if (! enabledNames.isEmpty() && ! processor.setBusesLayout (layout))
            throw std::runtime_error (("Could not enable plug-in output buses: " + enabledNames.joinIntoString (", ")).toStdString());

        // Every bus is read again because the plug-in may accept the layout yet leave a bus off or
        // with zero channels.
        for (int index = 0; index < busCount; ++index)
        {
            const auto* bus = processor.getBus (false, index);

            if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 1)
                throw std::runtime_error ("The plug-in did not activate every audio output bus");
        }
    }

    std::vector<OutputBusInfo> listOutputBuses (const juce::AudioProcessor& processor)
    {
        std::vector<OutputBusInfo> buses;

        // Null buses are skipped, so a bus's position in the vector can differ from its index;
        // info.index keeps the bus's own index.
        for (int index = 0; index < processor.getBusCount (false); ++index)
        {
            const auto* bus = processor.getBus (false, index);

            if (bus == nullptr)
                continue;

            OutputBusInfo info;
            info.index = index;
            info.name = bus->getName();
            info.layout = bus->getCurrentLayout();
            info.channelCount = info.layout.size();
            // Enabled here means the current layout has at least one channel, not the bus's own
            // enabled flag.
            info.enabled = info.channelCount > 0;
            info.enabledByDefault = bus->isEnabledByDefault();
            info.lastEnabledLayout = bus->getLastEnabledLayout();
            info.lastEnabledChannelCount = info.lastEnabledLayout.size();
            info.defaultLayout = bus->getDefaultLayout();

            // The plug-in answers for a disabled bus too (where it would sit), so only an
            // enabled bus with channels gets a position.
            if (info.enabled)
                info.firstChannelIndex = processor.getChannelIndexInProcessBlockBuffer (false, index, 0);

            buses.push_back (std::move (info));
        }

        return buses;
    }
} // namespace kalvor::pluginhost
