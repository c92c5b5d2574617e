#pragma once

#include "pluginhost/screens/PluginCaptureComponent.h"

#include "app/AudioDevice.h"
#include "testsupport/TestFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

/** A capture page over the studio's device manager on the paced silent test device, for a
    sound file in a test folder, with what its two callables received. */
class CapturePageTest : public ::testing::Test
{
protected:
    using Page = kalvor::pluginhost::PluginCaptureComponent;

    CapturePageTest();
    ~CapturePageTest() override;

    /** Makes the page for the test instrument (or the described plug-in) and shows it. */
    Page& makePage (const juce::PluginDescription& description);
    Page& makePage();

    /** Makes the page and waits until its load has finished. */
    Page& loadPage (const juce::PluginDescription& description);
    Page& loadPage();

    /** Assigns these buses to mixer inputs (the first one the round-robin reference),
        marks every other bus Unused, and tells the page as a user edit would. */
    void assignBuses (const std::vector<int>& busIndices);

    /** Clicks a button and waits until the click has been handled. */
    static void click (juce::Button& button);

    /** Selects a note in the page's note box as the user would. */
    void selectNote (int note);

    juce::String status() const { return page->getStatusLabel().getText(); }

    /** Waits until the status reads exactly this text. */
    bool waitForStatus (const juce::String& text, std::chrono::milliseconds timeout = std::chrono::seconds (30));

    /** The folders in the sound's folder, by name. */
    juce::StringArray captureFolders() const;

    kalvor::testsupport::TestFolder folder { "capture-page" };
    juce::File soundFile;
    AudioDevice device;
    std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog;
    std::unique_ptr<Page> page;

    struct Completion
    {
        juce::File target;
        kalvor::pluginhost::AutomaticSamplingResult result;
    };

    std::vector<Completion> completions;
    int returns = 0;
};
