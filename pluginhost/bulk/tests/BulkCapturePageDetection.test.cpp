// Output detection, audition and hi-hat discovery on the page, with the test instrument
// on the paced silent device.

#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

using namespace kalvor;
using namespace kalvor::pluginhost;
using bulkfixtures::row;

namespace
{
    namespace ti = kalvor::testinstrument;

    constexpr auto operationDeadline = std::chrono::minutes (3);
    const juce::Colour errorColour { 0xffe27d73 };
    const juce::String detectionComplete = "Output detection complete. Assign every bus to a mixer input or choose Unused; all buses remain visible for review.";

    std::vector<OutputChannelMode> verdictsOf (const PluginOutputMapping& mapping)
    {
        std::vector<OutputChannelMode> verdicts;

        for (const auto& bus : mapping.outputs)
            verdicts.push_back (bus.stereoVerdict);

        return verdicts;
    }
} // namespace

class BulkCapturePageDetectionTest : public BulkCapturePageTest
{
protected:
    /** The kick with a controller value and the snare without, rendered at real-time pace
        so that every capture lasts long enough to be seen. */
    void loadWithKickAndSnare()
    {
        loadPage();
        page->getProcessingModeCombo().setSelectedId (2, juce::sendNotificationSync);
        page->getNoteTable().setInstruments ({ row ("Kick", ti::kickNote, 30), row ("Snare", ti::snareNote) });
        page->getNoteTable().onChange();
        ASSERT_TRUE (page->getDetectButton().isEnabled());
    }

    /** Pumps until the condition holds, keeping every status line shown on the way. */
    bool pumpRecordingStatus (std::function<bool()> condition)
    {
        return testsupport::pumpMessagesUntil ([&]
                                               {
                                                   if (statuses.isEmpty() || statuses[statuses.size() - 1] != status())
                                                       statuses.add (status());

                                                   return condition(); },
                                               operationDeadline);
    }

    juce::StringArray statuses;
};

TEST_F (BulkCapturePageDetectionTest, DetectionPlaysEveryNoteAndShowsTheMergedEvidence)
{
    loadWithKickAndSnare();
    const auto before = page->getOutputTable().getMapping();

    page->getDetectButton().onClick();
    EXPECT_EQ (status(), "Detecting mono/stereo across the selected notes...");
    EXPECT_TRUE (page->isBusy());
    EXPECT_TRUE (page->getProgressBar().isVisible());
    EXPECT_TRUE (page->getCancelButton().isVisible());
    EXPECT_FALSE (page->getDetectButton().isEnabled());

    ASSERT_TRUE (pumpRecordingStatus ([this]
                                      { return ! page->isBusy(); }));
    // The last hit's progress and the completion arrive together, so the line for the
    // second note is seen only in the bar; every line seen comes in this order.
    const juce::StringArray expected { "Detecting mono/stereo across the selected notes...", "Detecting outputs: note 0 / 2.", "Detecting outputs: note 1 / 2.", "Detecting outputs: note 2 / 2.", detectionComplete };
    int next = 0;

    for (const auto& shown : statuses)
    {
        while (next < expected.size() && expected[next] != shown)
            ++next;

        EXPECT_LT (next, expected.size()) << "out of order: " << shown << " in " << statuses.joinIntoString (" | ");
    }

    EXPECT_TRUE (statuses.contains ("Detecting outputs: note 0 / 2.")) << statuses.joinIntoString (" | ");
    EXPECT_TRUE (statuses.contains ("Detecting outputs: note 1 / 2.")) << statuses.joinIntoString (" | ");
    EXPECT_EQ (status(), detectionComplete);
    EXPECT_EQ (BulkCapturePageAccess::progressValue (*page), 1.0);

    // Main differs between its channels, the Snare bus carries one signal twice, Kick and
    // the unnamed bus have one channel; the four-channel Ambience stays undecided.
    const auto mapping = page->getOutputTable().getMapping();
    EXPECT_EQ (verdictsOf (mapping), (std::vector<OutputChannelMode> { OutputChannelMode::stereo, OutputChannelMode::mono, OutputChannelMode::mono, OutputChannelMode::mono, OutputChannelMode::automatic }));
    EXPECT_EQ (mapping.findOutput (ti::ambienceBus)->sourceChannelCount, 4);
    EXPECT_EQ (mapping.outputs.size(), before.outputs.size());
    EXPECT_EQ (page->getOutputTable().countShownBuses(), ti::busCount);
    EXPECT_FALSE (page->getProgressBar().isVisible());
}

TEST_F (BulkCapturePageDetectionTest, CancellingADetectionKeepsTheTable)
{
    loadWithKickAndSnare();
    page->getOutputTable().resetDetection();
    const auto before = verdictsOf (page->getOutputTable().getMapping());

    page->getDetectButton().onClick();
    ASSERT_TRUE (page->isBusy());
    page->getCancelButton().onClick();
    EXPECT_EQ (status(), "Cancelling the current operation...");
    EXPECT_EQ (page->getCancelButton().getButtonText(), "Cancelling...");
    page->getCancelButton().onClick();
    EXPECT_EQ (backs, 0);

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); },
                                                 operationDeadline));
    EXPECT_EQ (status(), "Output detection cancelled.");
    EXPECT_EQ (verdictsOf (page->getOutputTable().getMapping()), before);
    EXPECT_EQ (page->getCancelButton().getButtonText(), "Cancel");
    EXPECT_FALSE (page->getCancelButton().isVisible());

    // With nothing running the same control leaves the page.
    page->getCancelButton().onClick();
    EXPECT_EQ (backs, 1);
}

TEST_F (BulkCapturePageDetectionTest, DetectionNeedsANoteItCanPlay)
{
    loadPage();
    page->getNoteTable().setInstruments ({ row ("Kick", ti::kickNote) });
    page->getNoteTable().onChange();
    ASSERT_TRUE (page->getDetectButton().isEnabled());

    // The row is switched off after the button was enabled.
    page->getNoteTable().setInstruments ({ BulkCaptureInstrument { false, "Kick", ti::kickNote, {}, {}, {}, {} } });
    page->getDetectButton().onClick();
    EXPECT_EQ (status(), "Select at least one valid MIDI note to detect outputs");
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), errorColour);
    EXPECT_FALSE (page->isBusy());
}

TEST_F (BulkCapturePageDetectionTest, AuditionPlaysARowOnTheLivePlugin)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));
    auto& table = page->getNoteTable();

    struct Case
    {
        BulkCaptureInstrument row;
        juce::String status; // empty: nothing happens
        bool error;
    };

    for (const auto& c : std::vector<Case> {
             { row ("Hat", 46, 90), "Auditioning MIDI note 46 at velocity 100, CC4 = 90.", false },
             { row ("Kick", ti::kickNote), "Auditioning MIDI note 36 at velocity 100.", false },
             { row ("Out of range", 200), {}, false },
             { row ("Bad CC", 40, 130), "CC values must be Off or between 0 and 127.", true },
         })
    {
        const auto statusBefore = status();
        const auto noteBefore = BulkCapturePageAccess::auditionNote (*page);
        table.onAudition (c.row);
        EXPECT_EQ (status(), c.status.isEmpty() ? statusBefore : c.status) << c.row.name;
        EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId) == errorColour, c.error) << c.row.name;
        EXPECT_EQ (BulkCapturePageAccess::auditionNote (*page), c.error || c.status.isEmpty() ? noteBefore : (int) c.row.midiNote) << c.row.name;
    }

    // The note is released after a moment.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return BulkCapturePageAccess::auditionNote (*page) < 0; }));

    // Without live play there is nothing to audition on.
    device.deviceManager.closeAudioDevice();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->getSession().isLivePlaying(); }));
    table.onAudition (row ("Kick", ti::kickNote));
    EXPECT_EQ (status(), "Cannot audition: " + page->getSession().getLiveAudioError());
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), errorColour);
    EXPECT_EQ (BulkCapturePageAccess::auditionNote (*page), -1);
}

TEST_F (BulkCapturePageDetectionTest, ASecondAuditionReleasesTheFirstNote)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));
    auto* mainRow = page->getOutputTable().getRow (ti::mainBus);
    ASSERT_NE (mainRow, nullptr);

    // The sustained note sounds until it is released.
    page->getNoteTable().onAudition (row ("Sustain", ti::sustainNote));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() > 0.01f; }));

    // A timer started now falls due after the first note's release timer and before the
    // second's: by then the first timer must have left the second note alone.
    std::optional<int> soundingBetweenTimers;
    juce::Timer::callAfterDelay (300, [page = juce::Component::SafePointer<Page> (page.get()), &soundingBetweenTimers]
                                 {
                                     if (page != nullptr)
                                         soundingBetweenTimers = BulkCapturePageAccess::auditionNote (*page); });
    page->getNoteTable().onAudition (row ("Silent", ti::sustainNote + 1));
    EXPECT_EQ (BulkCapturePageAccess::auditionNote (*page), ti::sustainNote + 1);

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return soundingBetweenTimers.has_value(); }));
    EXPECT_EQ (*soundingBetweenTimers, ti::sustainNote + 1);

    // Neither note is left sounding: Main falls silent and the second note's own timer
    // releases it.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() < 1.0e-4f; }));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return BulkCapturePageAccess::auditionNote (*page) < 0; }));
}

TEST_F (BulkCapturePageDetectionTest, HiHatDiscoveryRunsFromItsPanel)
{
    loadPage();
    auto& panel = page->getHiHatDiscovery();
    ASSERT_FALSE (panel.isVisible()); // the page keeps the section hidden
    ASSERT_TRUE (panel.isDiscoveryAvailable());
    panel.getNoteSlider().setValue (ti::hiHatNote, juce::sendNotificationSync);
    panel.getControllerSlider().setValue (ti::hiHatController, juce::sendNotificationSync);

    // Started and cancelled through the panel's button.
    panel.getDiscoverButton().onClick();
    EXPECT_EQ (status(), "Discovering hi-hat openings. No sounds or tracks will be created.");
    EXPECT_TRUE (page->isBusy());
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (page->getCancelButton().isVisible());
    panel.getDiscoverButton().onClick();
    EXPECT_EQ (status(), "Cancelling hi-hat discovery...");
    EXPECT_EQ (page->getCancelButton().getButtonText(), "Cancelling...");
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); },
                                                 operationDeadline));
    EXPECT_EQ (status(), "Hi-hat discovery cancelled.");
    EXPECT_EQ (panel.getResultText(), "Discovery cancelled. No ranges saved.");
    EXPECT_FALSE (panel.isRunning());

    // Run to its end on a note the instrument leaves silent, which makes a short sweep:
    // the report in the panel, the finish in the status line.
    panel.getNoteSlider().setValue (ti::sustainNote + 1, juce::sendNotificationSync);
    panel.getDiscoverButton().onClick();
    ASSERT_TRUE (page->isBusy());
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); },
                                                 operationDeadline));
    EXPECT_EQ (status(), "Hi-hat discovery finished. Results are shown in the discovery section.");
    EXPECT_TRUE (panel.getResultText().startsWith ("No reliable opening ranges found.")) << panel.getResultText();
}
