/*
 * Sets up and drives a bulk capture page for tests. The constructor builds a test folder with a
 * placeholder kit file and empty user and factory preset folders, opens the silent audio device
 * and prepares the test instrument's description. makePage wires the page's callbacks to fixture
 * state: commits go to commitSound, Back counts into backs, and file choosers are recorded in
 * choosers for the test to answer. The remaining helpers wait for loads, write presets, click
 * buttons and edit table B, pumping the message loop where the page answers asynchronously.
 */
#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/engine/OutputBuses.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestInstrument.h"

#include "app/MixerInputs.h"
#include "app/Utf8Text.h"

using namespace kalvor;

BulkCapturePageTest::BulkCapturePageTest()
{
    root = kalvor::studio::fileOf (folder.path());
    kitFile = root.getChildFile ("Kit").getChildFile ("Kit.k-kit");
    kitFile.getParentDirectory().createDirectory();
    // The kit file only has to exist; an empty JSON object is enough for the page to be given a
    // real file.
    kitFile.replaceWithText ("{}");
    userFolder = root.getChildFile ("user");
    factoryFolder = root.getChildFile ("factory");
    userFolder.createDirectory();
    factoryFolder.createDirectory();

    // The silent device is installed into the device manager before open so that open can find it
    // by name.
    testsupport::installSilentAudioDevice (device.deviceManager);
    device.open ("", testsupport::silentDeviceName, 256, 0, 2, 44100.0, 2);
    catalog = std::make_shared<pluginhost::PluginCatalog>();
    instrument = testsupport::describeTestPlugin();
}

BulkCapturePageTest::~BulkCapturePageTest()
{
    // The page is destroyed first and the messages it posted are then delivered, while the folder,
    // device and catalog members still exist; members are destroyed only after this body.
    page.reset();
    testsupport::deliverPostedMessages();
}

BulkCapturePageTest::Page& BulkCapturePageTest::makePage (const juce::PluginDescription& description)
{
    // The new page is fully constructed before the assignment destroys any earlier page.
    page = std::make_unique<Page> (
        device.deviceManager,
        kitFile,
        catalog,
        description,
        [this] (const juce::File& soundFile, const pluginhost::BulkCaptureInstrument& row, const std::vector<Page::CapturedControllerSound>& sounds)
        { return commitSound ? commitSound (soundFile, row, sounds) : juce::Result::ok(); },
        [this]
        { ++backs; },
        pluginhost::BulkCapturePresetStore (userFolder, { factoryFolder }),
        [this] (const juce::String& title, const juce::File& initialFile, int flags, std::function<void (juce::File)> answer)
        { choosers.push_back ({ title, initialFile, flags, std::move (answer) }); });
    page->setSize (1280, 800);
    page->setVisible (true);
    return *page;
}

BulkCapturePageTest::Page& BulkCapturePageTest::makePage()
{
    return makePage (instrument);
}

BulkCapturePageTest::Page& BulkCapturePageTest::loadPage (const juce::PluginDescription& description)
{
    makePage (description);
    // A load that never finishes fails the test here, but the page is still returned so the test
    // can go on.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));
    return *page;
}

BulkCapturePageTest::Page& BulkCapturePageTest::loadPage()
{
    return loadPage (instrument);
}

pluginhost::BulkCaptureConfiguration BulkCapturePageTest::instrumentConfiguration (const juce::String& name) const
{
    // A plug-in instance is created only to list its output buses, so the default configuration
    // carries the test instrument's real bus layout.
    const auto plugin = testsupport::createTestPlugin (instrument);
    auto configuration = pluginhost::makeDefaultBulkCaptureConfiguration (instrument, pluginhost::listOutputBuses (*plugin));
    configuration.name = name;
    return configuration;
}

juce::File BulkCapturePageTest::writePreset (const juce::File& file, const pluginhost::BulkCaptureConfiguration& configuration)
{
    file.getParentDirectory().createDirectory();
    // A failed write is reported here; the file is returned either way.
    EXPECT_TRUE (file.replaceWithText (pluginhost::writeBulkCapturePresetJson (configuration)));
    return file;
}

juce::StringArray BulkCapturePageTest::presetItems() const
{
    juce::StringArray items;
    auto& combo = page->getPresetCombo();

    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));

    return items;
}

void BulkCapturePageTest::click (juce::Button& button)
{
    // The button's text is added to the failure so a disabled button can be identified.
    EXPECT_TRUE (button.isEnabled()) << button.getButtonText();
    button.triggerClick();
    // Click handlers may post their work, so the queue is drained before the test checks the
    // result.
    testsupport::deliverPostedMessages();
}

void BulkCapturePageTest::assignFirstBus()
{
    auto& table = page->getOutputTable();
    // The mapping is edited as a copy and set back whole.
    auto mapping = table.getMapping();

    for (auto& bus : mapping.outputs)
    {
        if (bus.busIndex != 0)
        {
            bus.markUnused();
            continue;
        }

        // The first of the known mixer input names is used, converted to a juce::String.
        bus.setMixerInput (juce::String (std::string (mixerInputNames[0])));
        bus.roundRobinReference = true;
    }

    table.setMapping (mapping);
    // onChange is invoked as an edit in the table would invoke it, so the page reacts to the new
    // mapping.
    table.onChange();
}
