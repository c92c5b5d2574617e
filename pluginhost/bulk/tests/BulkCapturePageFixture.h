#pragma once

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/AudioDevice.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

/** A bulk capture page over the studio's device manager on the paced silent test device,
    for a kit file in a test folder, with its user and factory preset folders in the test
    folder and its preset choosers answered by the test. */
class BulkCapturePageTest : public ::testing::Test
{
protected:
    using Page = kalvor::pluginhost::BulkPluginCaptureComponent;

    BulkCapturePageTest();
    ~BulkCapturePageTest() override;

    /** Makes the page for the test instrument (or the described plug-in), sized and shown. */
    Page& makePage (const juce::PluginDescription& description);
    Page& makePage();

    /** Makes the page and waits until its load has finished. */
    Page& loadPage (const juce::PluginDescription& description);
    Page& loadPage();

    /** The test instrument's configuration with these choices, as a preset would hold it. */
    kalvor::pluginhost::BulkCaptureConfiguration instrumentConfiguration (const juce::String& name) const;

    /** Writes a preset file. */
    static juce::File writePreset (const juce::File& file, const kalvor::pluginhost::BulkCaptureConfiguration& configuration);

    /** A chooser the page asked for. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialFile;
        int flags = 0;
        std::function<void (juce::File)> answer;
    };

    /** Clicks a button as the user would and waits until the click was handled. */
    static void click (juce::Button& button);

    /** Puts the first bus on a mixer input as the round-robin reference and marks every
        other bus Unused, as the user would in table B. */
    void assignFirstBus();

    juce::String status() const { return page->getStatusLabel().getText(); }
    juce::StringArray presetItems() const;

    kalvor::testsupport::TestFolder folder { "bulk-capture-page" };
    juce::File root, kitFile, userFolder, factoryFolder;
    AudioDevice device;
    std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog;
    juce::PluginDescription instrument;
    std::unique_ptr<Page> page;
    std::vector<ChooserRequest> choosers;
    int backs = 0;

    /** What the page's commit function answers; every commit succeeds when empty. */
    Page::SoundCommitFunction commitSound;
};

namespace kalvor::pluginhost
{
    /** The page's run display and audition state, for tests that drive them with exact
        records. */
    struct BulkCapturePageAccess
    {
        static void showProgress (BulkPluginCaptureComponent& page, const BulkPluginCaptureRunner::Progress& progress) { page.showCaptureProgress (progress); }
        static void showSummary (BulkPluginCaptureComponent& page, const BulkPluginCaptureRunner::Completion& completion) { page.showCaptureSummary (completion); }
        static double progressValue (const BulkPluginCaptureComponent& page) { return page.progressValue; }
        static int auditionNote (const BulkPluginCaptureComponent& page) { return page.auditionNote; }

        /** Makes the callbacks of the operation under way stale, as a new start would. */
        static void outdateRun (BulkPluginCaptureComponent& page) { ++page.runGeneration; }
    };
} // namespace kalvor::pluginhost
