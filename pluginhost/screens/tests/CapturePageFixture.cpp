/*
 * Sets up a capture page over a sound file in a test folder and the silent test device, and drives
 * it as a user would. The constructor writes the sound file and opens the device, `makePage`
 * builds the page with two callables that record into `completions` and `returns`, and `loadPage`
 * also waits until the page is no longer busy. Each user-style helper waits on the message loop
 * afterwards, so its effects are visible when it returns. Every helper that reaches the page needs
 * `makePage` or `loadPage` to have run first.
 */
#include "pluginhost/screens/tests/CapturePageFixture.h"

#include "pluginhost/screens/tests/BusAssignment.h"

#include "app/Utf8Text.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestInstrument.h"

using namespace kalvor;

CapturePageTest::CapturePageTest()
{
    // `captureFolders` lists the folders beside the sound file, so the file goes into its own
    // "sounds" folder rather than straight into the test folder.
    const auto soundFolder = kalvor::studio::fileOf (folder.path()).getChildFile ("sounds");
    soundFolder.createDirectory();
    soundFile = soundFolder.getChildFile ("Snare.k-studio");
    // Writes minimal text so the sound file exists on disk before any page is built for it.
    soundFile.replaceWithText ("{}");

    // The silent device type is installed before `open`, which asks for that device by name.
    testsupport::installSilentAudioDevice (device.deviceManager);
    device.open ("", testsupport::silentDeviceName, 256, 0, 2, 44100.0, 2);
    // A fresh, empty catalog for each test, shared with the page it makes.
    catalog = std::make_shared<pluginhost::PluginCatalog>();
}

CapturePageTest::~CapturePageTest()
{
    // The page is destroyed first, and then anything still posted is delivered, so no message from
    // the page is left in the queue when the fixture's members go.
    page.reset();
    testsupport::deliverPostedMessages();
}

CapturePageTest::Page& CapturePageTest::makePage (const juce::PluginDescription& description)
{
    // Each call replaces any earlier page. The completion callable appends target and result to
    // `completions`, and the return callable only counts calls in `returns`.
    page = std::make_unique<Page> (
        device.deviceManager,
        soundFile,
        catalog,
        description,
        [this] (const juce::File& target, pluginhost::AutomaticSamplingResult result)
        { completions.push_back ({ target, std::move (result) }); },
        [this]
        { ++returns; });
    page->setVisible (true);
    return *page;
}

CapturePageTest::Page& CapturePageTest::makePage()
{
    return makePage (testsupport::describeTestPlugin());
}

CapturePageTest::Page& CapturePageTest::loadPage (const juce::PluginDescription& description)
{
    makePage (description);
    // A timeout fails the expectation, but the page is still returned so the test can go on and
    // report more.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));
    return *page;
}

CapturePageTest::Page& CapturePageTest::loadPage()
{
    return loadPage (testsupport::describeTestPlugin());
}

void CapturePageTest::assignBuses (const std::vector<int>& busIndices)
{
    capturetest::assignBuses (page->getOutputTable(), busIndices);
}

void CapturePageTest::click (juce::Button& button)
{
    // `triggerClick` handles the click through a posted message, so the click only takes effect
    // once the posted messages are delivered.
    button.triggerClick();
    EXPECT_TRUE (testsupport::deliverPostedMessages());
}

void CapturePageTest::selectNote (int note)
{
    // Combo box IDs start at 1 because ID 0 means no selection, so note 36 selects ID 37. The
    // synchronous notification lets the page react before this returns.
    page->getMidiNoteBox().setSelectedId (note + 1, juce::sendNotificationSync);
}

bool CapturePageTest::waitForStatus (const juce::String& text, std::chrono::milliseconds timeout)
{
    // The status is read again on every pump. On a timeout the expectation below prints the last
    // status seen.
    const auto reached = testsupport::pumpMessagesUntil ([this, &text]
                                                         { return status() == text; },
                                                         timeout);
    EXPECT_TRUE (reached) << "status: " << status();
    return reached;
}

juce::StringArray CapturePageTest::captureFolders() const
{
    juce::StringArray names;

    // This first pass finds only folders that are not hidden.
    for (const auto& child : soundFile.getParentDirectory().findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*", juce::File::FollowSymlinks::no))
        names.add (child.getFileName());

    // Hidden folders too: a staging folder left behind must show.
    for (const auto& child : soundFile.getParentDirectory().findChildFiles (juce::File::findDirectories, false, ".*", juce::File::FollowSymlinks::no))
        names.addIfNotAlreadyThere (child.getFileName());

    // Sorting ignores case, which gives tests a fixed order to compare against.
    names.sort (true);
    return names;
}
