/*
 * Exercises the plug-in capture page through its fixture: the background load, which controls a
 * load or a failed load leaves enabled, layout at different widths and with status text of
 * different lengths, the hi-hat discovery section, and faults injected at the page's edges. Each
 * test makes or loads a page, drives its controls by clicks or by values set with synchronous
 * notification, then pumps the message loop until the status line or the busy flag reaches the
 * expected state. The fixture's returns counter records each request to go back, and the
 * catalogue's use count shows whether anything still holds it. A first test checks the note labels
 * the note box is built from.
 */
#include "pluginhost/screens/tests/CapturePageFixture.h"

#include "app/LogHistory.h"
#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "pluginhost/engine/VelocitySweepRequests.h"
#include "pluginhost/screens/MidiNoteName.h"
#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    // Converted once from the test instrument's own name, so every expected sentence follows that
    // name.
    const juce::String instrumentName { std::string (testinstrument::instrumentName) };
    // The status after a successful load, while every bus is still unassigned.
    const juce::String loadedText = "Loaded " + instrumentName + ". Assign every bus to a mixer input or choose Unused before capturing.";
} // namespace

TEST (MidiNoteName, LabelsANamedNoteWithAnEmDashAndAnUnnamedOneByItsNumber)
{
    // A named note's label joins its number and name with the separator written here as UTF-8
    // bytes; an empty name leaves only the number.
    EXPECT_EQ (MidiNoteName ({ 36, "Kick" }).getLabel(), juce::String (juce::CharPointer_UTF8 ("36 \xe2\x80\x94 Kick")));
    EXPECT_EQ (MidiNoteName ({ 37, {} }).getLabel(), "37");

    // The defaults hold one entry per MIDI note, from 0 up to 127 in order.
    const auto defaults = defaultMidiNoteNames();
    ASSERT_EQ (defaults.size(), 128u);
    EXPECT_EQ (defaults.front().note, 0);
    EXPECT_EQ (defaults.back().note, 127);
}

TEST_F (CapturePageTest, AnEmptyCatalogueIsRefused)
{
    const auto description = testsupport::describeTestPlugin();
    // The extra parentheses keep the construction an expression inside the macro rather than a
    // declaration.
    EXPECT_THROW ((Page (device.deviceManager, soundFile, nullptr, description, {}, {})), std::invalid_argument);
    // Constructed a second time so the exception's text is checked as well as its type.
    EXPECT_EQ (testsupport::messageOf ([&]
                                       { Page (device.deviceManager, soundFile, nullptr, description, {}, {}); }),
               "Plug-in capture needs a catalogue");
}

TEST_F (CapturePageTest, LoadsThePluginInTheBackgroundWithItsEditorNotesAndOutputs)
{
    makePage();
    // The load runs in the background, so straight after construction the page is busy and says
    // what it is loading.
    EXPECT_EQ (status(), "Loading " + instrumentName + "...");
    EXPECT_TRUE (page->isBusy());
    EXPECT_EQ (page->getTitleLabel().getText(), "Capture sound from " + instrumentName);

    ASSERT_TRUE (waitForStatus (loadedText));
    EXPECT_FALSE (page->isBusy());
    // Note 60 is chosen before the load ends, and the box lists all 128 notes, shown by number for
    // this plug-in.
    EXPECT_EQ (page->getSelectedMidiNote(), 60);
    EXPECT_EQ (page->getMidiNoteBox().getNumItems(), 128);
    EXPECT_EQ (page->getMidiNoteBox().getText(), "60");
    ASSERT_NE (page->getEditorWindow().getWindow(), nullptr);
    EXPECT_TRUE (page->getEditorWindow().getWindow()->isVisible());
    // One table row for each bus of the test instrument.
    EXPECT_EQ (page->getOutputTable().countShownBuses(), testinstrument::busCount);
    EXPECT_TRUE (page->getSession().isLivePlaying());

    // Every bus starts unassigned, so the table itself shows why a sweep cannot start.
    EXPECT_FALSE (page->getStartSweepButton().isEnabled());
    EXPECT_TRUE (page->getDetectOutputsButton().isEnabled());
    EXPECT_TRUE (page->getAuditionButton().isEnabled());

    // Assigning a single bus is enough to enable the sweep and to clear the problem text.
    assignBuses ({ testinstrument::snareBus });
    EXPECT_TRUE (page->getStartSweepButton().isEnabled());
    EXPECT_TRUE (page->getMappingProblemLabel().getText().isEmpty());
}

TEST_F (CapturePageTest, AFailedLoadLeavesOnlyTheWayBack)
{
    // A bundle that was there when scanned and is gone when the page loads it.
    const auto bundleFolder = kalvor::studio::fileOf (folder.path()).getChildFile ("removed");
    // A copy of the real bundle gives a genuine description; deleting its folder afterwards leaves
    // the description pointing at nothing.
    const auto bundle = bundleFolder.getChildFile (testsupport::testInstrumentBundle().getFileName());
    ASSERT_TRUE (testsupport::testInstrumentBundle().copyDirectoryTo (bundle));
    const auto description = testsupport::describeTestPlugin (bundle);
    ASSERT_TRUE (bundleFolder.deleteRecursively());

    loadPage (description);
    // Only the start and end are pinned: the middle is the loader's own error text.
    EXPECT_TRUE (status().startsWith ("Could not load " + instrumentName + ": ")) << status();
    EXPECT_TRUE (status().endsWith (". Cancel to return to the sound and choose another plug-in.")) << status();
    EXPECT_EQ (page->getMappingProblemLabel().getText(), "Load an instrument plug-in first.");
    EXPECT_EQ (page->getStartSweepButton().getTooltip(), "Load an instrument plug-in first.");

    struct Control
    {
        const char* name;
        juce::Component& component;
        bool enabled;
    };

    // Each action that needs a loaded plug-in is off, while the settings and the way back stay
    // usable.
    const std::vector<Control> controls {
        { "start", page->getStartSweepButton(), false },
        { "audition", page->getAuditionButton(), false },
        { "learn", page->getLearnNoteButton(), false },
        { "show", page->getShowPluginButton(), false },
        { "detect", page->getDetectOutputsButton(), false },
        { "note", page->getMidiNoteBox(), true },
        { "render mode", page->getRenderModeBox(), true },
        { "passes", page->getPassesSlider(), true },
        { "round robins", page->getMaxRoundRobinsSlider(), true },
        { "duplicates", page->getRemoveDuplicatesToggle(), true },
        { "back", page->getBackButton(), true },
    };

    for (const auto& control : controls)
        EXPECT_EQ (control.component.isEnabled(), control.enabled) << control.name;

    // Cancel is hidden because nothing runs, yet a click on it and one on Back each ask to go
    // back, so two returns are counted.
    EXPECT_FALSE (page->getCancelButton().isVisible());
    page->getCancelButton().triggerClick();
    page->getBackButton().triggerClick();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return returns == 2; }));
}

TEST_F (CapturePageTest, APageDestroyedBeforeItsInstanceArrivesIsNeverTouched)
{
    makePage();
    // Destroyed while its load is still pending.
    page.reset();
    // Posted messages are delivered twice, so one posted while the first batch runs is delivered
    // as well.
    EXPECT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_TRUE (testsupport::deliverPostedMessages());
    // A use count of one means only the fixture holds the catalogue after the page is gone.
    EXPECT_EQ (catalog.use_count(), 1);
}

TEST_F (CapturePageTest, NarrowPagesGiveTheRenderModeAndSlidersRowsOfTheirOwn)
{
    struct Case
    {
        int width;
        bool ownRows;
    };

    makePage();

    // At 1320 pixels the render mode and the sliders share rows with the note box and the sweep
    // button; at 700 they move below them.
    for (const auto& c : { Case { 1320, false }, Case { 700, true } })
    {
        page->setSize (c.width, 760);
        const auto noteRow = page->getMidiNoteBox().getY();
        const auto sweepRow = page->getStartSweepButton().getY();
        EXPECT_EQ (page->getRenderModeCaption().getY() > noteRow, c.ownRows) << c.width;
        EXPECT_EQ (page->getPassesCaption().getY() > sweepRow, c.ownRows) << c.width;
    }
}

TEST_F (CapturePageTest, PassesSetTheProgressCountAndALongStatusGrowsItsArea)
{
    loadPage();
    // Synchronous notification, so the progress total follows the passes at once; the bar stays
    // hidden until a sweep runs.
    page->getPassesSlider().setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (page->getProgressText(), "0 / 381");
    EXPECT_FALSE (page->getProgressBar().isVisible());

    // A status that wraps to three lines takes room from the table on the next layout.
    page->setSize (700, 760);
    const auto tableHeight = page->getOutputTable().getHeight();
    const auto statusHeight = page->getStatusLabel().getHeight();
    juce::String longText;
    // Adds a sentence at a time until the wrapped height reaches three lines of 15 pixels, 45 in
    // all, at the label's present width.
    while (capturetable::getWrappedLabelHeight (page->getStatusLabel(), page->getStatusLabel().getWidth(), 28) < 3 * 15)
    {
        longText << "A sentence long enough to wrap the status line. ";
        // No notification, so nothing lays the page out until resized is called below.
        page->getStatusLabel().setText (longText, juce::dontSendNotification);
    }
    // Called directly so the grown label takes its height from the table at once.
    page->resized();
    EXPECT_GT (page->getStatusLabel().getHeight(), statusHeight);
    EXPECT_LT (page->getOutputTable().getHeight(), tableHeight);
}

TEST_F (CapturePageTest, AStatusThatNeedsMoreOrFewerLinesLaysThePageOutAgain)
{
    loadPage();
    // At 400 pixels the learning sentence wraps to more lines than the cancelled one.
    page->setSize (400, 760);
    auto& label = page->getStatusLabel();
    const auto wrappedHeight = [&label]
    { return capturetable::getWrappedLabelHeight (label, label.getWidth(), 28); };

    // Learning shows a long sentence, and cancelling it a short one.
    page->getLearnNoteButton().onClick();
    page->getLearnNoteButton().onClick();
    ASSERT_EQ (status(), "MIDI note learn cancelled.");
    const auto shortHeight = wrappedHeight();
    EXPECT_EQ (label.getHeight(), shortHeight);
    const auto tableHeight = page->getOutputTable().getHeight();

    // A third press starts learning again, and its long sentence takes height from the table.
    page->getLearnNoteButton().onClick();
    ASSERT_TRUE (status().startsWith ("Learning: "));
    const auto longHeight = wrappedHeight();
    ASSERT_GT (longHeight, shortHeight) << "the sentence must need more lines than the short one";
    EXPECT_EQ (label.getHeight(), longHeight);
    EXPECT_LT (page->getOutputTable().getHeight(), tableHeight);

    // Cancelling gives back exactly the earlier heights, so the layout follows only the text now
    // shown.
    page->getLearnNoteButton().onClick();
    EXPECT_EQ (label.getHeight(), shortHeight);
    EXPECT_EQ (page->getOutputTable().getHeight(), tableHeight);
}

TEST_F (CapturePageTest, TheHiddenHiHatSectionRunsADiscoveryThroughItsOwnButton)
{
    loadPage();
    // The panel shows only after the toggle's change has gone through the message loop.
    page->getAutomaticDiscoveryToggle().setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getHiHatPanel().isVisible(); }));
    auto& panel = page->getHiHatPanel();
    ASSERT_TRUE (panel.isDiscoveryAvailable());

    // A render the page does not know of makes the runner refuse: its text goes to the
    // panel and to the status.
    AutomaticSamplingSettings blocking;
    // A paced real-time capture started on the session directly keeps the runner busy with a
    // render the page did not start.
    blocking.processingMode = CaptureProcessingMode::pacedRealtime;
    auto blockingRequests = buildVelocitySweepRequests (blocking, {});
    bool blockingDone = false;
    // Its completion only sets blockingDone, which lets the test wait for it to end after the
    // cancel below.
    ASSERT_TRUE (page->getSession().capture (blockingRequests.front(), [&] (auto, auto)
                                             { blockingDone = true; }));
    panel.getDiscoverButton().triggerClick();
    const juce::String refusal = "Load a plug-in and finish other captures before discovering hi-hat openings";
    // The refusal leaves the page idle: its text is in both places and nothing is busy.
    ASSERT_TRUE (waitForStatus (refusal));
    EXPECT_EQ (panel.getResultText(), refusal);
    EXPECT_FALSE (page->isBusy());
    // Cancelled and awaited so that the discovery runs below have the runner to themselves.
    page->getSession().cancelCapture();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return blockingDone; }));

    struct Case
    {
        const char* name;
        bool cancel;
        juce::String panelText;
        juce::String statusText;
    };

    panel.getNoteSlider().setValue (testinstrument::hiHatNote, juce::sendNotificationSync);

    // The same discovery runs twice, first cancelled at once and then left to finish.
    for (const auto& c : { Case { "cancelled", true, "Discovery cancelled. No ranges saved.", "Hi-hat discovery cancelled." },
                           Case { "finished", false, {}, "Hi-hat discovery finished. Results are shown in the discovery section." } })
    {
        panel.getDiscoverButton().triggerClick();
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                     { return page->isBusy(); }))
            << c.name;
        EXPECT_EQ (status(), "Discovering hi-hat openings. No sounds or tracks will be created.") << c.name;
        EXPECT_TRUE (page->getCancelButton().isVisible()) << c.name;
        EXPECT_FALSE (page->getBackButton().isEnabled()) << c.name;

        if (c.cancel)
            page->getCancelButton().triggerClick();

        // A finished discovery renders real audio, so the wait for it to end is allowed three
        // minutes.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                     { return ! page->isBusy(); },
                                                     std::chrono::minutes (3)))
            << c.name;
        ASSERT_TRUE (waitForStatus (c.statusText)) << c.name;

        if (c.panelText.isNotEmpty())
            EXPECT_EQ (panel.getResultText(), c.panelText) << c.name;
        else
            EXPECT_TRUE (panel.getResultText().isNotEmpty()) << c.name;
    }
}

namespace
{
    // One place where a fault is injected, named by the string the fault hook is called with
    // there.
    struct CapturePageEdge
    {
        const char* edge;
        /** Brings the page to the edge; the loaded page where `loaded` is set. */
        std::function<void (PluginCaptureComponent&)> trigger;
        // Where false, the page is made inside the fault's scope so that its load result meets the
        // fault.
        bool loaded = true;
        /** False where the page only logs the failure (its timer). */
        bool shown = true;
        /** Whether the step, once it ran, has asked to go back. */
        bool goesBack = false;
    };

    // Searches the whole log history, so a matching line left by an earlier run of the loop
    // matches too.
    bool loggedLine (const std::string& line)
    {
        const auto lines = LogHistory::getInstance().snapshot();
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }
} // namespace

// A fault at an edge of the page (a button, a control, a load's result, its timer), before
// its step or half-way, shows on the status line, and the page is left idle with its way
// back open.
TEST_F (CapturePageTest, AFaultAtAnEdgeIsShownAndThePageGoesOn)
{
    // The load result and the timer need no trigger, since the page reaches them by itself.
    const std::vector<CapturePageEdge> edges {
        { "plug-in load result", [] (Page&) {}, false },
        { "audition button", [] (Page& p)
          { p.getAuditionButton().triggerClick(); } },
        { "note choice", [] (Page& p)
          { p.getMidiNoteBox().setSelectedId (38, juce::sendNotificationSync); } },
        { "setting change", [] (Page& p)
          { p.getPassesSlider().setValue (3, juce::sendNotificationSync); } },
        { "capture back button", [] (Page& p)
          { p.getBackButton().triggerClick(); },
          true,
          true,
          true },
        { "capture page timer", [] (Page&) {}, true, false },
    };

    // Each edge is faulted once before its step and once half-way through, twelve runs in all.
    for (const auto place : { workflowedge::FaultPlace::beforeStep, workflowedge::FaultPlace::afterStep })
        for (const auto& edge : edges)
        {
            const std::string name = edge.edge;
            const auto sentence = "Injected fault at the " + name;
            SCOPED_TRACE (name + (place == workflowedge::FaultPlace::afterStep ? ", half-way" : ""));
            // Each run starts from no page and a return count of zero.
            page.reset();
            returns = 0;

            if (edge.loaded)
                loadPage();

            {
                // The fault throws only at the edge under test and lets every other edge pass; it
                // is removed when this block ends.
                const workflowedge::ScopedFault fault ([name, sentence] (std::string_view at)
                                                       {
                                                       if (at == name)
                                                           throw std::runtime_error (sentence); },
                                                       place);
                if (! edge.loaded)
                    makePage();

                edge.trigger (*page);

                // The timer's failure is only logged, so no status is waited for there.
                if (edge.shown)
                {
                    EXPECT_TRUE (waitForStatus (juce::String (sentence))) << status();
                }

                // Every edge logs its failure in this form, whether or not the status shows it.
                EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                             { return loggedLine ("[error]: " + name + " failed: " + sentence); }));
            }

            // Once the fault is gone the page must settle back to idle.
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                         { return ! page->isBusy(); }));
            // Only the back button faulted half-way has already asked to go back by now.
            const auto wentBack = place == workflowedge::FaultPlace::afterStep && edge.goesBack ? 1 : 0;
            EXPECT_EQ (returns, wentBack);
            // The way back still works after a fault, adding exactly one return.
            click (page->getBackButton());
            EXPECT_EQ (returns, wentBack + 1);
        }
}
