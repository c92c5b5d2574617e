// Listing and enabling the test instrument's output buses.

#include "pluginhost/engine/OutputBuses.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::testsupport;
} // namespace

// The instrument lists five output buses. The expected first channels are running sums over the
// enabled buses only. Main takes 0 and 1, kick starts at 2, snare at 2+1 = 3 and the fourth bus at
// 3+2 = 5. The disabled ambience bus gets -1 because it owns no channels yet.
TEST (OutputBuses, ListsEveryBusAsTheInstrumentReportsIt)
{
    auto plugin = createTestPlugin();
    const auto buses = listOutputBuses (*plugin);
    ASSERT_EQ (buses.size(), 5u);

    const std::vector<int> firstChannels { 0, 2, 3, 5, -1 };

    for (size_t i = 0; i < buses.size(); ++i)
    {
        const auto& bus = buses[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (bus.index, (int) i);
        EXPECT_EQ (bus.name, juce::String (std::string (ti::busNames[i])));
        EXPECT_EQ (bus.firstChannelIndex, firstChannels[i]);
        // The last enabled channel count and the default layout size follow the instrument's
        // declared count even for a disabled bus. Enabling a bus later can then use them.
        EXPECT_EQ (bus.lastEnabledChannelCount, ti::busChannels[i]);
        EXPECT_EQ (bus.defaultLayout.size(), ti::busChannels[i]);
    }

    // Ambience starts disabled and is disabled by default, with zero channels. It still remembers
    // quadraphonic as its last enabled layout, which is what enabling it restores.
    const auto& ambience = buses[ti::ambienceBus];
    EXPECT_FALSE (ambience.enabled);
    EXPECT_FALSE (ambience.enabledByDefault);
    EXPECT_EQ (ambience.channelCount, 0);
    EXPECT_TRUE (ambience.layout.isDisabled());
    EXPECT_EQ (ambience.lastEnabledLayout, juce::AudioChannelSet::quadraphonic());
    EXPECT_TRUE (buses[ti::mainBus].enabled);
    EXPECT_TRUE (buses[ti::mainBus].enabledByDefault);
    EXPECT_EQ (buses[ti::mainBus].layout, juce::AudioChannelSet::stereo());
}

TEST (OutputBuses, EnablesADisabledBusFromItsLastLayout)
{
    auto plugin = createTestPlugin();
    // Enabling every bus brings ambience back in its remembered quadraphonic layout after the
    // first five channels. It starts at 5 + 1 = 6, and the total is 2 + 1 + 2 + 1 + 4 = 10.
    enableAllOutputBuses (*plugin);

    const auto ambience = listOutputBuses (*plugin)[ti::ambienceBus];
    EXPECT_TRUE (ambience.enabled);
    EXPECT_EQ (ambience.layout, juce::AudioChannelSet::quadraphonic());
    EXPECT_EQ (ambience.channelCount, 4);
    EXPECT_EQ (ambience.firstChannelIndex, 6);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 10);

    // Nothing left to enable: the layout is not asked for again.
    setTestInstrumentParameter (*plugin, ti::lockLayoutParameter, 1);
    EXPECT_NO_THROW (enableAllOutputBuses (*plugin));
}

TEST (OutputBuses, ARefusedLayoutNamesTheBusesItWouldHaveEnabled)
{
    auto plugin = createTestPlugin();
    setTestInstrumentParameter (*plugin, ti::lockLayoutParameter, 1);

    // From a fresh instance, ambience is the only disabled bus, so the refusal message names just
    // that bus. The failed attempt leaves the bus disabled.
    EXPECT_EQ (messageOf ([&]
                          { enableAllOutputBuses (*plugin); }),
               "Could not enable plug-in output buses: Ambience");
    EXPECT_FALSE (plugin->getBus (false, ti::ambienceBus)->isEnabled());
}
