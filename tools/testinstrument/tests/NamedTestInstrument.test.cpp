// The instruments built on the VST3 SDK alone, as the framework's host sees them.

#include "tools/testinstrument/tests/InstrumentTestHelpers.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <gtest/gtest.h>

namespace
{
    namespace named = kalvor::testinstrument::named;
    using namespace kalvor::testinstrument::tests;
    using namespace kalvor::testsupport;

    // The explicit length lets this take views that are not null-terminated.
    juce::String text (std::string_view utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }
} // namespace

// The same checks run on every instrument in the named bundle, each looked up by its name.
TEST (NamedTestInstrument, EveryInstrumentHitsOnItsFourBuses)
{
    // The split one through the component and controller classes the host made apart.
    for (const auto name : { named::instrumentName, named::failingInstrumentName, named::splitInstrumentName })
    {
        SCOPED_TRACE (std::string (name));
        const auto description = describeTestPlugin (namedTestInstrumentBundle(), text (name));
        EXPECT_TRUE (description.isInstrument);
        EXPECT_EQ (description.manufacturerName, text (named::manufacturerName));

        auto plugin = createTestPlugin (description, rate, 512);
        // The bus count and each bus's name and channel count come from the design's tables, so
        // this test checks the host's view against the design.
        ASSERT_EQ (plugin->getBusCount (false), named::busCount);
        ASSERT_EQ (plugin->getBusCount (true), 0);
        EXPECT_TRUE (plugin->acceptsMidi());

        for (int bus = 0; bus < named::busCount; ++bus)
        {
            EXPECT_EQ (plugin->getBus (false, bus)->getName(), text (named::busNames[static_cast<std::size_t> (bus)]));
            EXPECT_EQ (plugin->getBus (false, bus)->getNumberOfChannels(), named::busChannels[static_cast<std::size_t> (bus)]);
        }

        plugin->setNonRealtime (true);
        plugin->prepareToPlay (rate, 512);
        // hitSeconds times the rate is truncated to whole samples, and the render runs 1000
        // samples past the hit's end so that the silent tail is inside the buffer.
        const auto hitLength = static_cast<int> (named::hitSeconds * rate);
        const auto render = renderPlugin (*plugin, notes ({ { 100, 36, 100 } }), hitLength + 1000, 512);
        plugin->releaseResources();

        // The host orders the buses' channels in its process buffer, so each bus and index is
        // mapped to a buffer channel rather than counted by hand.
        const auto channel = [&] (int bus, int index)
        { return plugin->getChannelIndexInProcessBlockBuffer (false, bus, index); };
        const auto& audio = render.audio;

        // The hit starts exactly at sample 100, sounds, and falls to exact silence at 100 plus
        // hitLength.
        EXPECT_EQ (peakOf (audio, channel (named::roomBus, 0), 0, 100), 0.0f);
        EXPECT_GT (peakOf (audio, channel (named::roomBus, 0)), 0.1f);
        EXPECT_EQ (silentFrom (audio, channel (named::roomBus, 0)), 100 + hitLength);

        // Every channel follows Room sample by sample: Room's second channel, Overheads' first and
        // Kick carry the same value, Overheads' second carries half of it, and both Spare channels
        // stay at zero.
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto room = audio.getSample (channel (named::roomBus, 0), i);
            ASSERT_EQ (audio.getSample (channel (named::roomBus, 1), i), room) << i;
            ASSERT_EQ (audio.getSample (channel (named::overheadsBus, 0), i), room) << i;
            ASSERT_EQ (audio.getSample (channel (named::overheadsBus, 1), i), 0.5f * room) << i;
            ASSERT_EQ (audio.getSample (channel (named::kickBus, 0), i), room) << i;
            ASSERT_EQ (audio.getSample (channel (named::spareBus, 0), i), 0.0f) << i;
            ASSERT_EQ (audio.getSample (channel (named::spareBus, 1), i), 0.0f) << i;
        }
    }
}
