/*
 * Checks PluginCatalog on its own: a new catalogue holds only the VST3 format and an empty known
 * list. getInstrumentTypes gives a filtered copy of the known list, with effects left out and the
 * list's order kept. createInstanceAsync never delivers from inside the call. It delivers on the
 * message thread with either an instance or an error text, which is shown with a bundle copied,
 * described and then deleted.
 */
#include "pluginhost/screens/PluginCatalog.h"

#include "app/Utf8Text.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using kalvor::pluginhost::PluginCatalog;
namespace testsupport = kalvor::testsupport;

TEST (PluginCatalog, HoldsTheVst3FormatOnlyAndAnEmptyList)
{
    PluginCatalog catalog;

    ASSERT_EQ (catalog.getFormatManager().getNumFormats(), 1);
    EXPECT_EQ (catalog.getFormatManager().getFormat (0)->getName(), "VST3");
    EXPECT_EQ (catalog.getKnownPlugins().getNumTypes(), 0);
    EXPECT_TRUE (catalog.getInstrumentTypes().isEmpty());
}

TEST (PluginCatalog, InstrumentTypesLeaveEffectsOutInTheListsOrder)
{
    PluginCatalog catalog;
    auto& known = catalog.getKnownPlugins();
    // The effect is added first, then the two instruments, to show that filtering keeps the known
    // list's order.
    known.addType (testsupport::describeTestPlugin (testsupport::testEffectBundle()));
    known.addType (testsupport::describeTestPlugin (testsupport::testInstrumentBundle()));
    known.addType (testsupport::describeTestPlugin (testsupport::plainTestInstrumentBundle()));

    // The known list puts new types first: plain instrument, instrument, effect.
    ASSERT_EQ (known.getTypes()[2].name, "Kalvor Test Effect");
    // Returned by value, so clearing it below cannot touch the catalogue.
    auto instruments = catalog.getInstrumentTypes();
    ASSERT_EQ (instruments.size(), 2);
    EXPECT_EQ (instruments[0].name, "Kalvor Plain Test Instrument");
    EXPECT_EQ (instruments[1].name, "Kalvor Test Instrument");

    // A copy: changing it leaves the catalogue alone.
    instruments.clear();
    EXPECT_EQ (known.getNumTypes(), 3);
    EXPECT_EQ (catalog.getInstrumentTypes().size(), 2);
}

TEST (PluginCatalog, CreatesInstancesLaterOnTheMessageThread)
{
    testsupport::TestFolder folder ("catalog");
    // The bundle is copied into a test folder and described while present, then deleted, so the
    // description points at nothing.
    const juce::File removedBundle (kalvor::studio::fileOf (folder / "KalvorTestInstrument.vst3"));
    ASSERT_TRUE (testsupport::testInstrumentBundle().copyDirectoryTo (removedBundle));
    const auto removedDescription = testsupport::describeTestPlugin (removedBundle);
    ASSERT_TRUE (removedBundle.deleteRecursively());

    struct Case
    {
        const char* name;
        juce::PluginDescription description;
        juce::String expectedName; // empty: no instance
    };

    const std::vector<Case> cases {
        { "the fixture", testsupport::describeTestPlugin(), "Kalvor Test Instrument" },
        { "a plug-in whose bundle was removed", removedDescription, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh catalogue for each case, so nothing loaded in one case carries over to the next.
        auto catalog = std::make_shared<PluginCatalog>();

        struct Delivery
        {
            std::unique_ptr<juce::AudioPluginInstance> instance;
            juce::String error;
            bool onMessageThread = false;
        };

        std::optional<Delivery> delivered;
        // The callback records whether it ran on the message thread, for the check after the wait.
        catalog->createInstanceAsync (c.description, 44100.0, 256, [&] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
                                      { delivered = Delivery { std::move (instance), error, juce::MessageManager::existsAndIsCurrentThread() }; });
        // Checked straight after the call: a result delivered synchronously would already be set
        // here.
        EXPECT_FALSE (delivered.has_value()) << "delivered from inside the call";

        // Loading a real bundle can be slow, hence the long wait.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return delivered.has_value(); },
                                                     std::chrono::seconds (30)));
        EXPECT_TRUE (delivered->onMessageThread);

        if (c.expectedName.isNotEmpty())
        {
            ASSERT_NE (delivered->instance, nullptr) << delivered->error;
            EXPECT_EQ (delivered->instance->getName(), c.expectedName);
            // A successful delivery carries an empty error.
            EXPECT_EQ (delivered->error, "");
        }
        else
        {
            EXPECT_EQ (delivered->instance, nullptr);
            // A description whose bundle is gone yields no instance, only this error text.
            EXPECT_EQ (delivered->error, "No compatible plug-in format exists for this plug-in");
        }
    }
}
